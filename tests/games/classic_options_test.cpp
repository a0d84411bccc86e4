/*
 * Checks how ClassicOptions reads and rewrites LauncherOption.if, a text file of key:value lines
 * shared by the language and video settings. The text is split into lines, matching keys are
 * replaced where they stand or appended, and the file is written only if a line changed. The
 * return value tells whether a write happened. Everything the call does not own, from unknown
 * lines to the text encoding, has to come through intact.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "games/classic_options.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using Lines = std::vector<std::string>;

TEST(ClassicOptionsFormat, SplitLinesAcceptsEverySeparator) {
  // A separator ends a line, so one at the end adds no empty line, and further empty lines at the
  // end are dropped. Empty lines at the start or in the middle are kept.
  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb\n\n\r\n", {"a", "", "b"}},
      {"\n\na", {"", "", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClassicOptions::SplitLines(c.text), c.lines);
  }
}

TEST(ClassicOptionsFormat, KeyOfIsTheTrimmedTextBeforeTheFirstColon) {
  // A colon in first position means the line has no key. A space before it is enough to make a
  // key, which then trims to an empty string. Letter case is kept here, so comparing without
  // regard to case is left to the caller.
  struct Case {
    const char* line;
    std::optional<std::string> key;
  } cases[] = {
      {"Language:eng", "Language"}, {" language : por", "language"}, {"a:b:c", "a"},
      {":x", std::nullopt},         {"no colon", std::nullopt},      {" :x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ClassicOptions::KeyOf(c.line), c.key);
  }
}

TEST(ClassicOptionsWrite, CreatesTheFileOnceAndThenLeavesItAlone) {
  test::TempDir dir;
  auto path = dir / "classic" / "LauncherOption.if";
  EXPECT_TRUE(ClassicOptions::WriteLanguage(dir / "classic", "eng"));
  EXPECT_EQ(test::ReadFile(path), "Language:eng\r\n");
  auto written = std::filesystem::last_write_time(path);
  // Moving the time back an hour makes any rewrite visible, even one that happens within the
  // clock's resolution.
  std::filesystem::last_write_time(path, written - std::chrono::hours(1));
  EXPECT_FALSE(ClassicOptions::WriteLanguage(dir / "classic", "eng"));
  EXPECT_EQ(std::filesystem::last_write_time(path), written - std::chrono::hours(1));
  EXPECT_FALSE(std::filesystem::exists(dir / "classic" / "LauncherOption.if.tmp"));
}

TEST(ClassicOptionsWrite, ChangesOnlyTheGivenKeys) {
  // The mode is limited to 0 through 2, and WindowMode is 0 only for mode 2. So mode 9 writes
  // DisplayMode:2 and WindowMode:0, and -3 writes DisplayMode:0 and WindowMode:1. A missing
  // resolution removes its line. Any write ends every line with CR LF, but different line endings
  // alone are no reason to write.
  struct Case {
    const char* name;
    const char* before;
    int mode;
    std::optional<Size2> resolution;
    const char* after;  // null: no write
  } cases[] = {
      {"appends and removes", "Version:1.3\r\nlanguage : por\r\nResolution:800x600\r\n", 1, std::nullopt,
       "Version:1.3\r\nlanguage : por\r\nDisplayMode:1\r\nWindowMode:1\r\n"},
      {"exclusive full screen", "", 2, Size2{1920, 1080}, "DisplayMode:2\r\nWindowMode:0\r\nResolution:1920x1080\r\n"},
      {"mode above 2", "", 9, std::nullopt, "DisplayMode:2\r\nWindowMode:0\r\n"},
      {"negative mode", "", -3, std::nullopt, "DisplayMode:0\r\nWindowMode:1\r\n"},
      {"letter case and spaces of a key", "displaymode : 0\nX:y\n", 0, std::nullopt,
       "DisplayMode:0\r\nX:y\r\nWindowMode:1\r\n"},
      {"duplicates collapse to the first", "WindowMode:1\nDisplayMode:0\nwindowmode:0\n", 0, std::nullopt,
       "WindowMode:1\r\nDisplayMode:0\r\n"},
      {"nothing changes", "DisplayMode:0\r\nWindowMode:1\r\n", 0, std::nullopt, nullptr},
      {"unchanged values, LF endings: no write", "DisplayMode:1\nWindowMode:1\n", 1, std::nullopt, nullptr},
      {"lone CR separators", "A:1\rDisplayMode:2\rB:2", 2, std::nullopt,
       "A:1\r\nDisplayMode:2\r\nB:2\r\nWindowMode:0\r\n"},
      {"odd lines kept", ":x\r\n\r\nplain\r\n", 0, std::nullopt,
       ":x\r\n\r\nplain\r\nDisplayMode:0\r\nWindowMode:1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "LauncherOption.if", c.before);
    EXPECT_EQ(ClassicOptions::WriteVideo(dir.Path(), c.mode, c.resolution), c.after != nullptr);
    EXPECT_EQ(test::ReadFile(dir / "LauncherOption.if"), c.after ? c.after : c.before);
  }
}

TEST(ClassicOptionsWrite, DuplicateLanguageLinesCollapse) {
  test::TempDir dir;
  test::WriteFile(dir / "LauncherOption.if", "Language:por\r\nA:1\r\nLanguage:spn\r\n");
  EXPECT_TRUE(ClassicOptions::WriteLanguage(dir.Path(), "pol"));
  EXPECT_EQ(test::ReadFile(dir / "LauncherOption.if"), "Language:pol\r\nA:1\r\n");
  // The code must already be in lower case; unlike the key, the value is not adjusted.
  EXPECT_THROW(ClassicOptions::WriteLanguage(dir.Path(), "Eng"), Error);
}

// Puts the FF FE mark first and then the low byte of each unit before the high one. Units are
// copied without checks, so a lone surrogate goes through as it is.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(ClassicOptionsWrite, KeepsTheEncodingByteForByte) {
  // The texts are std::string because UTF-16 bytes contain zeros, which would cut a C string
  // short. FF FE in the middle of a line is plain invalid UTF-8, not a mark.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"UTF-8 without mark", "Nome:Jo\xC3\xA3o\r\nLanguage:por\r\n", "Nome:Jo\xC3\xA3o\r\nLanguage:eng\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBFNome:Jo\xC3\xA3o\r\n", "\xEF\xBB\xBFNome:Jo\xC3\xA3o\r\nLanguage:eng\r\n"},
      {"UTF-8 invalid bytes kept", "Raw:\xFF\xFE\x80\r\n", "Raw:\xFF\xFE\x80\r\nLanguage:eng\r\n"},
      {"UTF-16 LE with mark", Utf16Le(u"Nome:Jo\u00E3o \U0001F600\r\nLanguage:por\r\n"),
       Utf16Le(u"Nome:Jo\u00E3o \U0001F600\r\nLanguage:eng\r\n")},
      {"UTF-16 lone surrogate kept", Utf16Le(u"X:\xD800y\nLanguage:por"), Utf16Le(u"X:\xD800y\r\nLanguage:eng\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "LauncherOption.if", c.before);
    EXPECT_TRUE(ClassicOptions::WriteLanguage(dir.Path(), "eng"));
    EXPECT_EQ(test::ReadFile(dir / "LauncherOption.if"), c.after);
    // A second call must find its own value again, which shows that the written file reads back in
    // the same encoding.
    EXPECT_FALSE(ClassicOptions::WriteLanguage(dir.Path(), "eng"));
  }
}

TEST(ClassicOptionsWrite, AFailedWriteRaisesAndKeepsTheOldFile) {
  test::TempDir dir;
  test::WriteFile(dir / "LauncherOption.if", "Language:por\r\n");
  std::filesystem::create_directory(dir / "LauncherOption.if.tmp");  // the temp file cannot be created
  // A file inside keeps the directory from being removed by a plain delete, so the write cannot
  // clear its way.
  test::WriteFile(dir / "LauncherOption.if.tmp" / "x", "");
  EXPECT_THROW(ClassicOptions::WriteLanguage(dir.Path(), "eng"), std::exception);
  EXPECT_EQ(test::ReadFile(dir / "LauncherOption.if"), "Language:por\r\n");
}

}  // namespace
}  // namespace vellmar
