/*
 * Checks the small map of string pairs that is stored as a JSON object in the state file. Set
 * changes the map in memory and Write puts it on disk, while Read gives an empty map for a file
 * that is missing, malformed or not an object. A failed write raises nothing.
 */
#include <gtest/gtest.h>

#include "config/state_map.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(StateMap, ReadsOnlyStringMembersOfAnObject) {
  struct Case {
    const char* name;
    const char* text;
    // A vector and not a map, so the comparison covers the order of the entries too.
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
    EXPECT_EQ(StateMap::Read(dir / "state.json").Entries(), c.entries);
  }
  EXPECT_TRUE(StateMap::Read("/nonexistent-vellmar/state.json").Empty());
}

TEST(StateMap, WriteReplacesABrokenFileAndRoundTrips) {
  test::TempDir dir;
  // Write does not need the old content to be readable: the broken text is replaced as a whole.
  test::WriteFile(dir / "root" / "state.json", "{broken");
  StateMap state;
  state.Set("modern", "1.0.1");
  state.Set("game", "ç\"x");
  state.Set("modern", "1.0.2");  // replaced in place, order kept
  state.Write(dir / "root" / "state.json");
  EXPECT_EQ(test::ReadFile(dir / "root" / "state.json"),
            "{\r\n  \"modern\": \"1.0.2\",\r\n  \"game\": \"\\u00E7\\\"x\"\r\n}");
  EXPECT_EQ(StateMap::Read(dir / "root" / "state.json"), state);
  EXPECT_FALSE(std::filesystem::exists(dir / "root" / "state.json.tmp"));
}

TEST(StateMap, WriteFailureIsIgnored) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "");
  StateMap state;
  state.Set("game", "modern");
  // The parent of the target is a regular file, so the write cannot succeed, whatever rights the
  // user has.
  EXPECT_NO_THROW(state.Write(dir / "file" / "state.json"));
}

}  // namespace
}  // namespace vellmar
