/*
 * Checks how the download limit is kept in the state file. Read returns a whole number stored as a
 * JSON string and nullopt for anything else, while Write and Clear touch their own key and leave
 * the others alone.
 */
#include "config/download_limit.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(DownloadLimit, ReadsOnlyAWholeNumberOfMegabytesPerSecond) {
  struct Case {
    const char* name;
    const char* state;  // nullptr: no file
    // 0 and nullopt are different answers: "0" is a stored choice, whereas nullopt means that no
    // usable limit is stored.
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"no file", nullptr, std::nullopt},
      {"no key", R"({"game": "modern"})", std::nullopt},
      {"off", R"({"downloadLimitMBps": "0"})", 0},
      {"ten", R"({"downloadLimitMBps": "10"})", 10},
      {"negative", R"({"downloadLimitMBps": "-5"})", std::nullopt},
      {"fraction", R"({"downloadLimitMBps": "2.5"})", std::nullopt},
      {"not a string", R"({"downloadLimitMBps": 5})", std::nullopt},
      {"broken file", R"({"downloadLimitMBps": "5")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.state) test::WriteFile(dir / "state.json", c.state);
    EXPECT_EQ(DownloadLimit::Read(dir / "state.json"), c.expected);
  }
}

TEST(DownloadLimit, WriteAndClearKeepTheOtherKeys) {
  test::TempDir dir;
  test::WriteFile(dir / "state.json", R"({"game": "classic"})");
  DownloadLimit::Write(dir / "state.json", 20);
  EXPECT_EQ(DownloadLimit::Read(dir / "state.json"), 20);
  // The search text includes the space after the colon, so it depends on the spacing the writer
  // uses as well as on the value.
  EXPECT_NE(test::ReadFile(dir / "state.json").find(R"("game": "classic")"), std::string::npos);

  DownloadLimit::Clear(dir / "state.json");
  EXPECT_EQ(DownloadLimit::Read(dir / "state.json"), std::nullopt);
  // Read also gives nullopt for an unusable value, so the raw text is searched to prove that the
  // key itself is gone.
  EXPECT_EQ(test::ReadFile(dir / "state.json").find("downloadLimitMBps"), std::string::npos);
  EXPECT_NE(test::ReadFile(dir / "state.json").find(R"("game": "classic")"), std::string::npos);
}

TEST(DownloadLimit, ClearWithoutAStoredLimitWritesNothing) {
  test::TempDir dir;
  DownloadLimit::Clear(dir / "state.json");
  // Clearing a limit that was never stored must not leave a new state file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
}

}  // namespace
}  // namespace vellmar
