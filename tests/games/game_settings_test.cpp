/*
 * Checks GameSettings, which reads and edits the game's own configuration files: the language in
 * language.cfg under [client], the window mode and size in performance.cfg under [video]. Reading
 * is lenient, and a missing, malformed or unknown value falls back to a default or to nothing.
 * Storing replaces just the keys concerned and keeps the rest of the text. The static Choices and
 * Aspect supply the sizes to offer and their labels, without touching a file.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "games/game_settings.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(GameSettingsLanguage, StoredLanguageOnlyWhenItIsACode) {
  // The value is trimmed and put in lower case before it is compared with the known codes, so "
  // POL " reads as pol. Quotes are optional.
  struct Case {
    const char* name;
    const char* file;  // null: no file
    std::optional<std::string> stored;
  } cases[] = {
      {"no file", nullptr, std::nullopt},
      {"upper case, spaces", "[client]\nlanguage=\" POL \"\n", "pol"},
      {"unknown code", "[client]\nlanguage=\"deu\"\n", std::nullopt},
      {"other section", "[video]\nlanguage=\"eng\"\n", std::nullopt},
      {"malformed file", "[client\nlanguage=\"eng\"\n", std::nullopt},
      {"unquoted", "[client]\nlanguage=tha\n", "tha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.file) test::WriteFile(dir / "language.cfg", c.file);
    EXPECT_EQ(GameSettings(dir.Path()).StoredLanguage(), c.stored);
  }
}

TEST(GameSettingsLanguage, ResolveFallsBackToTheGameConfigurationThenPor) {
  test::TempDir dir;
  GameSettings settings(dir.Path());
  // The stored language wins over the argument, and por is used when neither is a known code. The
  // argument is normalised like a stored value.
  EXPECT_EQ(settings.ResolveLanguage(" ENG "), "eng");
  EXPECT_EQ(settings.ResolveLanguage("de"), "por");
  EXPECT_EQ(settings.ResolveLanguage(std::nullopt), "por");
  // Written after the object was created: the next call must see it, so the file's content may not
  // be cached in the constructor.
  test::WriteFile(dir / "language.cfg", "[client]\nlanguage=\"pol\"\n");
  EXPECT_EQ(settings.ResolveLanguage("eng"), "pol");
}

TEST(GameSettingsLanguage, StoreKeepsTheOtherKeysAndRejectsNonCodes) {
  test::TempDir dir;
  test::WriteFile(dir / "language.cfg", "[other]\n\nx=Vector2i(1, 2)\n\n[client]\n\nlanguage=\"por\"\nfont=2\n");
  GameSettings settings(dir.Path());
  EXPECT_TRUE(settings.StoreLanguage("tha"));
  EXPECT_EQ(test::ReadFile(dir / "language.cfg"),
            "[other]\n\nx=Vector2i(1, 2)\n\n[client]\n\nlanguage=\"tha\"\nfont=2\n");
  // Storing is stricter than resolving: ENG is accepted as an argument to ResolveLanguage but
  // refused here.
  EXPECT_THROW(settings.StoreLanguage("ENG"), Error);
  try {
    settings.StoreLanguage("xx");
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Argument);
    EXPECT_STREQ(error.what(), "idioma desconhecido: xx");
  }
}

TEST(GameSettingsVideo, WindowModeIsBoundedAndResolutionParsed) {
  // The mode is limited to 0 through 2, so 5 reads as 2 and -1 as 0. A size must be a quoted text
  // such as "1600x900"; a Vector2i value or a size as small as 600x400 counts as none. A bad size
  // does not affect the mode.
  struct Case {
    const char* file;
    int mode;
    std::optional<Size2> resolution;
  } cases[] = {
      {nullptr, 0, std::nullopt},
      {"[video]\nwindowMode=5\nresolution=\"1600x900\"\n", 2, Size2{1600, 900}},
      {"[video]\nwindowMode=-1\nresolution=\"600x400\"\n", 0, std::nullopt},
      {"[video]\nwindowMode=1\nresolution=Vector2i(1, 2)\n", 1, std::nullopt},
      {"[video]\nwindowMode=\"x\"\n", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    test::TempDir dir;
    if (c.file) test::WriteFile(dir / "performance.cfg", c.file);
    GameSettings settings(dir.Path());
    EXPECT_EQ(settings.WindowMode(), c.mode);
    EXPECT_EQ(settings.Resolution(), c.resolution);
  }
}

TEST(GameSettingsVideo, StoreSetsOrErasesTheSize) {
  test::TempDir dir;
  test::WriteFile(dir / "performance.cfg", "[video]\n\nresolution=\"800x600\"\nfps=60\n");
  GameSettings settings(dir.Path());
  // Without a size the resolution line is erased, so the game is left with no stored size. Mode 7
  // is stored as 2, and a new key goes to the end of its section.
  EXPECT_TRUE(settings.StoreVideo(7, std::nullopt));
  EXPECT_EQ(test::ReadFile(dir / "performance.cfg"), "[video]\n\nfps=60\nwindowMode=2\n");
  EXPECT_TRUE(settings.StoreVideo(-4, Size2{1920, 1080}));
  EXPECT_EQ(test::ReadFile(dir / "performance.cfg"), "[video]\n\nfps=60\nwindowMode=0\nresolution=\"1920x1080\"\n");
}

TEST(GameSettingsChoices, FitTheScreenAndSortByArea) {
  // The list joins common sizes, the monitor's modes and the screen's own size, keeping those that
  // fit the screen in both directions: 1280x800 is left out at 1366x768 because 800 exceeds 768. A
  // mode of 800x600 is too small to offer, yet the same size is kept when it is the stored one.
  // 1280x720 stays even on a smaller screen. Of equal areas the narrower comes first: 1200x1200
  // and 1600x900 both have 1,440,000 pixels.
  struct Case {
    const char* name;
    Size2 screen;
    std::vector<Size2> modes;
    std::optional<Size2> stored;
    std::vector<Size2> expected;
  } cases[] = {
      {"full hd screen",
       {1920, 1080},
       {},
       std::nullopt,
       {{1024, 768}, {1280, 720}, {1280, 800}, {1366, 768}, {1440, 900}, {1600, 900}, {1680, 1050}, {1920, 1080}}},
      {"stored small size comes first",
       {1366, 768},
       {},
       Size2{800, 600},
       {{800, 600}, {1024, 768}, {1280, 720}, {1366, 768}}},
      {"monitor modes bounded, duplicates collapse",
       {1280, 1024},
       {{1280, 1024}, {1152, 864}, {800, 600}, {1024, 768}, {1280, 720}},
       std::nullopt,
       {{1024, 768}, {1280, 720}, {1152, 864}, {1280, 800}, {1280, 1024}}},
      {"tiny screen still offers 1280x720", {1000, 700}, {}, std::nullopt, {{1000, 700}, {1280, 720}}},
      {"equal areas by width",
       {2000, 2000},
       {{1200, 1200}, {1600, 900}},
       std::nullopt,
       {{1024, 768},
        {1280, 720},
        {1280, 800},
        {1366, 768},
        {1440, 900},
        {1200, 1200},
        {1600, 900},
        {1680, 1050},
        {1920, 1080},
        {1920, 1200},
        {2000, 2000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GameSettings::Choices(c.screen, c.modes, c.stored), c.expected);
  }
}

TEST(GameSettingsAspect, LabelsCommonSizes) {
  // Near matches take the familiar name: 1366x768 is about 1.779, close enough to 16:9, while
  // 3440x1440 at 2.389 is too far from 21:9 and becomes a decimal. 1000x700 reduces to 10:7, but
  // 1234x567 has no common divisor and is shown as 2.18:1. A height of 0 must not lead to a
  // division by zero.
  struct Case {
    Size2 size;
    const char* label;
  } cases[] = {
      {{1024, 768}, "4:3"},   {{1280, 720}, "16:9"},   {{3840, 2160}, "16:9"},  {{1366, 768}, "16:9"},
      {{1280, 800}, "16:10"}, {{1920, 1200}, "16:10"}, {{2560, 1080}, "21:9"},  {{3440, 1440}, "2.39:1"},
      {{1280, 1024}, "5:4"},  {{1000, 700}, "10:7"},   {{1234, 567}, "2.18:1"}, {{640, 0}, "1:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.ToString());
    EXPECT_EQ(GameSettings::Aspect(c.size), c.label);
  }
}

}  // namespace
}  // namespace vellmar
