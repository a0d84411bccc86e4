/*
 * Pins down how the state file is read and written: a flat JSON object of strings whose entries
 * keep their order. Reading turns anything unusable into an empty state, and writing replaces
 * whatever was there without reporting failure. A round trip ties the two together.
 */
#include <gtest/gtest.h>

#include "maintenance/housekeeping.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(HousekeepingState, ReadsOnlyStringMembersOfAnObject) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"strings", R"({"game": "classic", "modern": "1.0.0"})", {{"game", "classic"}, {"modern", "1.0.0"}}},
      {"other kinds ignored", R"({"game": 1, "x": null, "modern": "1.0"})", {{"modern", "1.0"}}},
      {"keys are case-sensitive", R"({"Game": "a", "game": "b"})", {{"Game", "a"}, {"game", "b"}}},
      {"malformed", R"({"game": "classic",})", {}},
      {"comments are not allowed", "{// x\n\"game\": \"classic\"}", {}},
      {"array root", R"(["game"])", {}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "state.json", c.text);
    EXPECT_EQ(Housekeeping::ReadState(dir / "state.json").Entries(), c.entries);
  }
  EXPECT_TRUE(Housekeeping::ReadState("/nonexistent-vellmar/state.json").Empty());
}

TEST(HousekeepingState, WriteReplacesABrokenFileAndRoundTrips) {
  test::TempDir dir;
  test::WriteFile(dir / "root" / "state.json", "{broken");
  StateMap state;
  state.Set("modern", "1.0.1");
  state.Set("game", "ç\"x");
  state.Set("modern", "1.0.2");  // replaced in place, order kept
  Housekeeping::WriteState(dir / "root" / "state.json", state);
  // The exact bytes matter: CRLF line ends, two spaces of indent, no final line end, and ç escaped
  // so that the file stays ASCII.
  EXPECT_EQ(test::ReadFile(dir / "root" / "state.json"),
            "{\r\n  \"modern\": \"1.0.2\",\r\n  \"game\": \"\\u00E7\\\"x\"\r\n}");
  EXPECT_EQ(Housekeeping::ReadState(dir / "root" / "state.json"), state);
  EXPECT_FALSE(std::filesystem::exists(dir / "root" / "state.json.tmp"));
}

TEST(HousekeepingState, WriteFailureIsIgnored) {
  test::TempDir dir;
  // A regular file stands where the parent folder would have to be, so the folder cannot be
  // created and the write must fail.
  test::WriteFile(dir / "file", "");
  StateMap state;
  state.Set("game", "modern");
  EXPECT_NO_THROW(Housekeeping::WriteState(dir / "file" / "state.json", state));
}

}  // namespace
}  // namespace vellmar
