/*
 * Checks GodotCfg first on text in memory, then on real files in a temporary folder. Values are
 * held as the raw text that stood behind the equals sign; GetString and GetInt interpret that text
 * only when asked. File changes go through Update, which takes a lock, loads, applies the caller's
 * change and replaces the file. The rewrite tests build their expected value by applying the same
 * StoreVideo change to a parsed copy, so they compare what a reader would see and not the bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "games/godot_cfg.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace vellmar {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// GodotCfg and outside the unnamed one. PrintToString escapes the serialized text, which keeps
// line ends and control characters visible in a failure message.
void PrintTo(const GodotCfg& cfg, std::ostream* out) { *out << testing::PrintToString(GodotCfg::Serialize(cfg)); }

namespace {

// As the engine writes it: sections, arrays, dictionaries, constructors, multi-line and escaped strings.
constexpr const char* kEngineFile =
    "[video]\n"
    "\n"
    "windowMode=2\n"
    "resolution=\"1920x1080\"\n"
    "size=Vector2i(1920, 1080)\n"
    "vsync=true\n"
    "\n"
    "[audio]\n"
    "\n"
    "buses={\n"
    "\"master\": 0.8,\n"
    "\"music\": [0.5, \"a\\\"]b\"]\n"
    "}\n"
    "names=PackedStringArray(\"a\", \"b\")\n"
    "title=\"line1\n"
    "line2 # not a comment\"\n"
    "empty=\"\"\n";

using Entries = std::vector<GodotEntry>;

// Each row compares the whole section list, so the order of sections and keys counts as well as
// the values.
TEST(GodotCfgParse, FollowsTheReadingRules) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<GodotSection> sections;
  } cases[] = {
      {"spaces around =", "[video]\nwindowMode = 2\n", {{"video", Entries{{"windowMode", "2"}}}}},
      {"CR LF and tabs", "\t[a]\r\n\tk\t=\tv \t\r\n", {{"a", Entries{{"k", "v"}}}}},
      {"comments", "# top\n[a]\n; note\n  # indented\nk=1\n", {{"a", Entries{{"k", "1"}}}}},
      {"constructor over two lines",
       "[a]\nv=Vector2i(1,\n 2)\nw=3\n",
       {{"a", Entries{{"v", "Vector2i(1,\n 2)"}, {"w", "3"}}}}},
      {"escaped quote and #", "[a]\ns=\"x\\\"#y\" \nt=1\n", {{"a", Entries{{"s", "\"x\\\"#y\""}, {"t", "1"}}}}},
      {"bracket inside string", "[a]\ns=[\"]\"]\nt=1\n", {{"a", Entries{{"s", "[\"]\"]"}, {"t", "1"}}}}},
      {"closing never below zero", "[a]\nv=)]\nw=2\n", {{"a", Entries{{"v", ")]"}, {"w", "2"}}}}},
      {"entries before a section are skipped", "k=1\n[a]\nm=2\n", {{"a", Entries{{"m", "2"}}}}},
      {"lines without = are skipped", "[a]\njunk\nk=v=w\n", {{"a", Entries{{"k", "v=w"}}}}},
      {"header rest ignored, name kept", "[ a b ] trailing\nk=1\n", {{" a b ", Entries{{"k", "1"}}}}},
      {"unclosed header stops reading", "[a]\nk=1\n[b\nm=2\n", {{"a", Entries{{"k", "1"}}}}},
      {"duplicate key: first place, last value", "[a]\nk=1\nm=2\nk=3\n", {{"a", Entries{{"k", "3"}, {"m", "2"}}}}},
      {"repeated header joins", "[a]\nk=1\n[b]\n[a]\nm=2\n", {{"a", Entries{{"k", "1"}, {"m", "2"}}}, {"b", {}}}},
      {"unterminated string to the end", "[a]\ns=\"abc\nt=1", {{"a", Entries{{"s", "\"abc\nt=1"}}}}},
      {"no final line feed", "[a]\nk=1", {{"a", Entries{{"k", "1"}}}}},
      {"form feed and vertical tab lead lines", "\f[a]\n\v;c\n\f k=1\n", {{"a", Entries{{"k", "1"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed values stay raw: quotes and backslashes remain in the text. In the row with the
    // escaped quote, the # belongs to the value because the quote before it is escaped and the
    // string is still open. Only the blank after the closing quote is dropped.
    EXPECT_EQ(GodotCfg::Parse(c.text).Sections, c.sections);
  }
}

// Byte equality works because the sample already has the layout Serialize writes: a blank line
// after each header and one between sections. Text laid out otherwise would come back with the
// same entries but different bytes.
TEST(GodotCfgParse, EngineFileRoundTripsByteForByte) {
  GodotCfg cfg = GodotCfg::Parse(kEngineFile);
  EXPECT_EQ(GodotCfg::Serialize(cfg), kEngineFile);
  // The bracket inside the quoted array element must not count as a closing one. The value
  // therefore runs over four lines, up to the brace that matches the first.
  EXPECT_EQ(GodotCfg::Raw(cfg, "audio", "buses"), "{\n\"master\": 0.8,\n\"music\": [0.5, \"a\\\"]b\"]\n}");
  EXPECT_EQ(GodotCfg::GetString(cfg, "audio", "title"), "line1\nline2 # not a comment");
}

// Only text with a quote at both ends is unescaped. A single quote character is no pair and comes
// back as it is, and an unknown escape such as \z loses its backslash. In the row ending in a
// backslash and a quote, that quote still closes the value, and the backslash, with nothing left
// to escape, is kept.
TEST(GodotCfgValues, GetStringUnescapesQuotedValuesOnly) {
  struct Case {
    const char* raw;
    const char* expected;
  } cases[] = {
      {R"("a\tb")", "a\tb"},
      {R"("a\nb\rc")", "a\nb\rc"},
      {R"("q\"x\\y")", "q\"x\\y"},
      {R"("\z")", "z"},
      {R"("ab\")", "ab\\"},
      {R"(a\tb)", "a\\tb"},
      {R"("")", ""},
      {R"(")", "\""},
      {"Vector2i(1, 2)", "Vector2i(1, 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    GodotCfg cfg{{{"s", {{"k", c.raw}}}}};
    EXPECT_EQ(GodotCfg::GetString(cfg, "s", "k"), c.expected);
  }
  GodotCfg cfg{{{"s", {{"k", "1"}}}}};
  EXPECT_EQ(GodotCfg::GetString(cfg, "s", "other"), std::nullopt);
  // Section names are compared with their case, so S does not find s.
  EXPECT_EQ(GodotCfg::GetString(cfg, "S", "k"), std::nullopt);
}

// The whole raw text must be a number: 1.5 is not cut down to 1, and a quoted 2 remains a string.
// The leading plus is worth its row because std::from_chars alone would refuse it.
TEST(GodotCfgValues, GetIntReadsDecimalIntegersOnly) {
  struct Case {
    const char* raw;
    std::optional<std::int32_t> expected;
  } cases[] = {{"2", 2}, {"-1", -1}, {"+7", 7}, {"1.5", std::nullopt}, {"\"2\"", std::nullopt}, {"x", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(GodotCfg::GetInt(GodotCfg{{{"s", {{"k", c.raw}}}}}, "s", "k"), c.expected);
  }
}

TEST(GodotCfgValues, QuoteEscapesQuotesAndBackslashesAndRoundTrips) {
  // The line feed is written as it is, since a quoted value may span lines. Only the quote and the
  // backslash get a backslash in front.
  EXPECT_EQ(GodotCfg::Quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\nd\"");
  GodotCfg cfg;
  GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "s", true), "k", GodotCfg::Quote("x\"\\y"));
  EXPECT_EQ(GodotCfg::GetString(GodotCfg::Parse(GodotCfg::Serialize(cfg)), "s", "k"), "x\"\\y");
}

// Set overwrites a known key where it stands and appends a new one, so k stays ahead of m and n
// goes last. Sections follow the same rule when b is added.
TEST(GodotCfgValues, EditsKeepPlacesAndAppendAtTheEnd) {
  GodotCfg cfg = GodotCfg::Parse("[a]\nk=1\nm=2\n");
  // With false as the last argument a missing section gives a null pointer and is not created; the
  // calls that dereference the result at once rely on the section existing or on passing true.
  EXPECT_EQ(GodotCfg::SectionKeys(cfg, "b", false), nullptr);
  GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "a", false), "k", "9");
  GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "a", false), "n", "3");
  GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "b", true), "x", "4");
  EXPECT_EQ(GodotCfg::Serialize(cfg), "[a]\n\nk=9\nm=2\nn=3\n\n[b]\n\nx=4\n");
  EXPECT_FALSE(GodotCfg::Erase(cfg, "a", "missing"));
  EXPECT_FALSE(GodotCfg::Erase(cfg, "zz", "k"));
  EXPECT_TRUE(GodotCfg::Erase(cfg, "a", "m"));
  EXPECT_EQ(GodotCfg::Serialize(cfg), "[a]\n\nk=9\nn=3\n\n[b]\n\nx=4\n");
}

// What the launcher does to "performance.cfg" when the player saves the options.
void StoreVideo(GodotCfg& cfg) {
  // Passing true creates a missing section, so the pointer can be dereferenced. The reference
  // holds across both calls because Set gets only this section's entries and cannot add a section.
  std::vector<GodotEntry>& video = *GodotCfg::SectionKeys(cfg, "video", true);
  GodotCfg::Set(video, "windowMode", "1");
  GodotCfg::Set(video, "resolution", GodotCfg::Quote("1600x900"));
}

// Fragments that the reading rules treat specially, so that random files hit them often.
std::string RandomCfgText(std::mt19937& random) {
  static constexpr std::string_view kPieces[] = {
      "[video]", "[a]", "[",  "]",    "=",          "\"",         "\\",    "(",           ")",
      "{",       "}",   "\n", "\r\n", " ",          "\t",         "\f",    "\v",          "#",
      ";",       "k",   "k=", "1",    "windowMode", "resolution", "\"x\"", "Vector2i(1,", "\xEF\xBB\xBF"};
  std::string text;
  // Between 0 and 39 pieces are joined. Taking the remainder of the raw generator output, not a
  // standard distribution, gives the same texts with any standard library, because the sequence of
  // mt19937 is fixed by the standard.
  for (std::uint32_t count = random() % 40; count > 0; --count) text += kPieces[random() % std::size(kPieces)];
  return text;
}

// Rewrite may decline a text by returning nothing. When it does return text, reading that text
// again must give the same configuration as changing the parsed input directly.
TEST(GodotCfgRewrite, GeneratedFilesKeepEveryKeyOrAreLeftAlone) {
  std::mt19937 random(13);
  for (int i = 0; i < 4000; ++i) {
    std::string text = RandomCfgText(random);
    std::optional<std::string> written = GodotCfg::Rewrite(text, StoreVideo);
    if (!written) continue;
    GodotCfg expected = GodotCfg::Parse(text);
    StoreVideo(expected);
    // The failure message carries the input with its control characters escaped, so a failing text
    // can be copied into a table row. The assertion ends the test at the first such text.
    ASSERT_EQ(GodotCfg::Parse(*written), expected) << testing::PrintToString(text);
  }
}

// A value left open swallows what follows it up to the end of the file. A section simply appended
// behind title="abc would become part of that string, so these rows demand that the new video keys
// and the open value both survive being read again.
TEST(GodotCfgFile, UpdateKeepsEveryKeyOrLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    const char* text;
    bool updated;
  } cases[] = {
      {"string left open at the end", "[audio]\ntitle=\"abc", true},
      {"bracket left open at the end", "[audio]\nsize=Vector2i(1,", true},
      {"open string already last, key in place", "[video]\nwindowMode=0\n[audio]\ntitle=\"abc", true},
      {"form feed before a header", "[audio]\nv=1\n\f[x]=2\nk=3\n", true},
      {"duplicate key whose last value is left open", "[]\nr=\n=\nr=\"", true},
      {"header named again, its value left open", "[a]\nk=1\n[b]\nm=2\n[a]\nz=(\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "performance.cfg", c.text);
    // The expected state has to be loaded before Update replaces the file.
    GodotCfg expected = GodotCfg::Load(dir / "performance.cfg");
    StoreVideo(expected);
    EXPECT_EQ(GodotCfg::Update(dir / "performance.cfg", StoreVideo), c.updated);
    if (c.updated) {
      EXPECT_EQ(GodotCfg::Load(dir / "performance.cfg"), expected);
    } else {
      EXPECT_EQ(test::ReadFile(dir / "performance.cfg"), c.text);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no lock or temp file left";
  }
}

TEST(GodotCfgFile, LoadSkipsByteOrderMarkAndToleratesMissingFiles) {
  test::TempDir dir;
  // The marker's three bytes stand directly before the bracket. If they were kept, the line would
  // not begin with a header and k would be skipped as an entry before a section.
  test::WriteFile(dir / "a.cfg", "\xEF\xBB\xBF[a]\nk=1\n");
  EXPECT_EQ(GodotCfg::Raw(GodotCfg::Load(dir / "a.cfg"), "a", "k"), "1");
  EXPECT_TRUE(GodotCfg::Load(dir / "missing.cfg").Sections.empty());
  EXPECT_TRUE(GodotCfg::Load(dir.Path()).Sections.empty());
}

TEST(GodotCfgFile, UpdateChangesOnlyTheGivenKeys) {
  test::TempDir dir;
  auto path = dir / "user" / "performance.cfg";
  test::WriteFile(path, kEngineFile);
  ASSERT_TRUE(GodotCfg::Update(
      path, [](GodotCfg& cfg) { GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "video", true), "windowMode", "0"); }));
  std::string expected = kEngineFile;
  // Twelve is the length of windowMode=2, and the replacement is just as long. The rest of the
  // sample must match byte for byte.
  expected.replace(expected.find("windowMode=2"), 12, "windowMode=0");
  EXPECT_EQ(test::ReadFile(path), expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "user"), {}), 1) << "no lock or temp file left";
}

TEST(GodotCfgFile, UpdateCreatesFolderAndFile) {
  test::TempDir dir;
  auto path = dir / "a" / "b" / "language.cfg";
  EXPECT_TRUE(GodotCfg::Update(path, [](GodotCfg& cfg) {
    GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "client", true), "language", GodotCfg::Quote("eng"));
  }));
  EXPECT_EQ(test::ReadFile(path), "[client]\n\nlanguage=\"eng\"\n");
}

TEST(GodotCfgFile, FailedReplaceReportsFalseAndKeepsTheOldFile) {
  test::TempDir dir;
  // A folder in the file's place: the rename can never succeed.
  test::WriteFile(dir / "performance.cfg" / "inner", "keep");
  // The change does nothing here, so the false result can come only from storing the file and not
  // from the callback.
  EXPECT_FALSE(GodotCfg::Update(dir / "performance.cfg", [](GodotCfg&) {}));
  EXPECT_EQ(test::ReadFile(dir / "performance.cfg" / "inner"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temp file removed";

  // A file in the folder's place: nothing can be created.
  test::WriteFile(dir / "file", "x");
  EXPECT_FALSE(GodotCfg::Update(dir / "file" / "language.cfg", [](GodotCfg&) {}));
}

// Reading stops at the header without a closing bracket, so volume=3 is never seen and writing the
// parsed state back would lose it. Load still hands out what came before, while Update refuses and
// leaves the bytes alone.
TEST(GodotCfgFile, UpdateLeavesAFileItCannotReadWholeAlone) {
  test::TempDir dir;
  const char* truncated = "[video]\nwindowMode=1\n[audio\nvolume=3\n";
  test::WriteFile(dir / "performance.cfg", truncated);
  EXPECT_EQ(GodotCfg::GetInt(GodotCfg::Load(dir / "performance.cfg"), "video", "windowMode"), 1);
  EXPECT_FALSE(GodotCfg::Update(dir / "performance.cfg", [](GodotCfg& cfg) {
    GodotCfg::Set(*GodotCfg::SectionKeys(cfg, "video", true), "windowMode", "2");
  }));
  EXPECT_EQ(test::ReadFile(dir / "performance.cfg"), truncated);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no lock or temp file left";
}

// File trouble is reported as false, but an exception from the callback passes through to the
// caller. The lock must be released on that way out too, and nothing may have been written.
TEST(GodotCfgFile, ErrorsOfTheChangeArePropagated) {
  test::TempDir dir;
  test::WriteFile(dir / "a.cfg", "[a]\nk=1\n");
  EXPECT_THROW(GodotCfg::Update(dir / "a.cfg", [](GodotCfg&) { throw std::logic_error("bug"); }), std::logic_error);
  EXPECT_EQ(test::ReadFile(dir / "a.cfg"), "[a]\nk=1\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.cfg.lock"));
}

TEST(GodotCfgLock, IsExclusiveAndRemovedOnRelease) {
  test::TempDir dir;
  auto path = dir / "a.cfg";
  {
    auto first = GodotCfg::Lock(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.cfg.lock"));
    // The lock excludes a second holder within the same process as well, not only other processes.
    EXPECT_FALSE(platform::LockFile::TryAcquire(dir / "a.cfg.lock"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a.cfg.lock"));
  EXPECT_TRUE(GodotCfg::Lock(path));
}

// The lock is held by the test for the whole call, so this test lasts as long as Update is willing
// to wait. Update then writes anyway, but must not remove a lock file it does not own.
TEST(GodotCfgLock, UpdateGoesOnWithoutTheLockAfterItsWait) {
  test::TempDir dir;
  auto path = dir / "performance.cfg";
  test::WriteFile(path, kEngineFile);
  auto held = GodotCfg::Lock(path);
  ASSERT_TRUE(held);
  EXPECT_TRUE(GodotCfg::Update(path, StoreVideo));
  GodotCfg expected = GodotCfg::Parse(kEngineFile);
  StoreVideo(expected);
  EXPECT_EQ(GodotCfg::Load(path), expected);
  EXPECT_TRUE(std::filesystem::exists(dir / "performance.cfg.lock")) << "the holder's lock stays";
}

// Each process adds its own 40 keys, a0 to a39 and b0 to b39, one file shared by both. If reading,
// changing and replacing were not one locked step, a writer could put back an older copy and drop
// the other's latest key.
TEST(GodotCfgLock, ConcurrentWritersInTwoProcessesLoseNoChange) {
  test::TempDir dir;
  auto path = dir / "race.cfg";
  constexpr int kCount = 40;
  auto start = [&](const char* prefix) {
    return platform::StartProcess({.Program = VELLMAR_CFG_WRITER_EXE,
                                   .Arguments = {path.string(), prefix, std::to_string(kCount)},
                                   .WorkingDir = dir.Path(),
                                   .Environment = {}});
  };
  // Both are started before either is waited for, so that their updates can overlap.
  platform::Process a = start("a");
  platform::Process b = start("b");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  GodotCfg cfg = GodotCfg::Load(path);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(GodotCfg::Raw(cfg, "race", "a" + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(GodotCfg::Raw(cfg, "race", "b" + std::to_string(i)), std::to_string(i));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no lock or temp file left";
}

}  // namespace
}  // namespace vellmar
