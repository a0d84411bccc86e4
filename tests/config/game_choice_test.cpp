/*
 * Checks how the choice between the two games is read from and written to the state file. Reading
 * gives Modern unless the exact lower-case string "classic" is stored and the caller allows it, so
 * a missing or broken file leads to Modern too.
 */
#include "config/game_choice.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(GameChoice, ReadsClassicOnlyWhenStoredExactlyAndAllowed) {
  struct Case {
    const char* name;
    const char* state;  // nullptr: no file
    // When false, a stored "classic" is still read as Modern.
    bool allowed;
    ChosenGame expected;
  } cases[] = {
      {"no file", nullptr, true, ChosenGame::Modern},
      {"classic", R"({"game": "classic"})", true, ChosenGame::Classic},
      {"classic not allowed", R"({"game": "classic"})", false, ChosenGame::Modern},
      {"capital C", R"({"game": "Classic"})", true, ChosenGame::Modern},
      {"broken file", R"({"game": "classic")", true, ChosenGame::Modern},
      {"not a string", R"({"game": 1})", true, ChosenGame::Modern},
      {"later duplicate wins", R"({"game": "modern", "game": "classic"})", true, ChosenGame::Classic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.state) test::WriteFile(dir / "state.json", c.state);
    EXPECT_EQ(GameChoice::Read(dir / "state.json", c.allowed), c.expected);
  }
}

TEST(GameChoice, WriteKeepsOtherKeysAndSkipsUnchangedValues) {
  test::TempDir dir;
  test::WriteFile(dir / "state.json", R"({"modern": "1.0.0", "game": "modern"})");
  auto before = std::filesystem::last_write_time(dir / "state.json");
  GameChoice::Write(dir / "state.json", ChosenGame::Modern);
  EXPECT_EQ(test::ReadFile(dir / "state.json"), R"({"modern": "1.0.0", "game": "modern"})");
  // A rewrite would have turned the one-line text into the indented form expected further down;
  // the unchanged time confirms that the file was not written at all.
  EXPECT_EQ(std::filesystem::last_write_time(dir / "state.json"), before);

  GameChoice::Write(dir / "state.json", ChosenGame::Classic);
  // The key "modern" keeps its value and its place before "game", though the whole file is laid
  // out anew with CRLF line ends.
  EXPECT_EQ(test::ReadFile(dir / "state.json"), "{\r\n  \"modern\": \"1.0.0\",\r\n  \"game\": \"classic\"\r\n}");
  EXPECT_EQ(GameChoice::Read(dir / "state.json", true), ChosenGame::Classic);
}

}  // namespace
}  // namespace vellmar
