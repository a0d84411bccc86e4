#include "content/recorded_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

using Match = RecordedFiles::Match;
using testing::UnorderedElementsAre;

const std::string kShaA = std::string(64, 'a');
const std::string kShaB = std::string(64, 'b');
const std::string kShaC = std::string(64, 'c');

class RecordedFilesTest : public testing::Test {
 protected:
  // Rows in path order: 0 "data/a.bin", 1 "data/b.bin", 2 "data/c.bin", 3 "top.bin".
  const ManifestTable m_manifest{{"data/b.bin", {2, Sha256Digest::Parse(kShaB)}},
                                 {"top.bin", {4, Sha256Digest::Parse(kShaA)}},
                                 {"data/a.bin", {1, Sha256Digest::Parse(kShaA)}},
                                 {"data/c.bin", {3, Sha256Digest::Parse(kShaC)}}};
  test::TempDir m_dir;

  void WriteState(const std::string& text) { test::WriteFile(m_dir / InstallState::kFileName, text); }
};

// The run's view of a state must hold exactly what the install state's own reader reads: the same
// paths with the same SHA-256 texts, whatever order, repeats or odd values the file has.
TEST_F(RecordedFilesTest, HoldsWhatTheStateReaderReads) {
  const std::string files[] = {
      // in path order, every kind of entry
      R"("data/a.bin":")" + kShaA + R"(","data/b.bin":")" + kShaA + R"(","gone.bin":")" + kShaC + R"(")",
      // out of order, with repeats: the later one counts
      R"("top.bin":")" + kShaA + R"(","data/a.bin":")" + kShaB + R"(","data/a.bin":")" + kShaA + R"(","data/c.bin":")" +
          kShaC + R"(","data/c.bin":")" + kShaB + R"(")",
      // values that are no SHA-256 of this manifest: upper case, short, empty
      R"("data/a.bin":")" + std::string(64, 'A') + R"(","data/b.bin":"bb","data/c.bin":"")",
      // names that differ from listed ones only by case or by a prefix
      R"("DATA/a.bin":")" + kShaA + R"(","data/a.bi":")" + kShaA + R"(","data/a.bin.x":")" + kShaA + R"(")",
      "",
  };
  for (const std::string& members : files) {
    SCOPED_TRACE(members);
    WriteState(R"({"version":"1","updated":"","files":{)" + members + "}}\n");
    RecordedFiles recorded(m_manifest);
    std::optional<InstallState::Header> header = recorded.Load(m_dir.Path());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->Version, "1");
    InstallState::FileMap expected = InstallState::Read(m_dir.Path())->Files;
    EXPECT_EQ(recorded.ToMap(), expected);
    EXPECT_EQ(recorded.size(), expected.size());
    for (std::size_t row = 0; row < m_manifest.size(); ++row) {
      auto [path, entry] = m_manifest[row];
      auto found = expected.find(path);
      Match want = found == expected.end() ? Match::None : entry.Sha256 == found->second ? Match::Same : Match::Other;
      EXPECT_EQ(recorded.MatchOf(row), want) << path;
    }
  }
}

TEST_F(RecordedFilesTest, KeepsNothingOfADamagedState) {
  // The first files are handed out before the reader meets the fault.
  WriteState(R"({"files":{"data/a.bin":")" + kShaA + R"(","gone.bin":")" + kShaA + R"(","data/b.bin":1}})");
  RecordedFiles recorded(m_manifest);
  EXPECT_EQ(recorded.Load(m_dir.Path()), std::nullopt);
  EXPECT_EQ(recorded.size(), 0u);
  EXPECT_EQ(recorded.MatchOf(0), Match::None);
  EXPECT_TRUE(recorded.ToMap().empty());
  EXPECT_TRUE(recorded.Unlisted().empty());
}

TEST_F(RecordedFilesTest, TracksChangesOfListedAndUnlistedPaths) {
  RecordedFiles recorded(m_manifest);
  EXPECT_EQ(recorded.Load(m_dir.Path()), std::nullopt);  // no state file

  recorded.Set("data/b.bin", kShaA);  // another SHA-256 than the manifest's
  recorded.Set("top.bin", kShaA);
  recorded.Set("old/x.bin", kShaC);
  recorded.Set("old/y.bin", kShaC);
  EXPECT_EQ(recorded.MatchOf(1), Match::Other);
  EXPECT_EQ(recorded.MatchOf(3), Match::Same);
  EXPECT_EQ(recorded.size(), 4u);
  EXPECT_THAT(recorded.Unlisted(), UnorderedElementsAre("old/x.bin", "old/y.bin"));

  recorded.Set("data/b.bin", kShaB);  // downloaded: now the manifest's
  EXPECT_EQ(recorded.MatchOf(1), Match::Same);
  recorded.Set("top.bin", kShaC);
  EXPECT_EQ(recorded.MatchOf(3), Match::Other);
  EXPECT_EQ(recorded.size(), 4u);

  EXPECT_TRUE(recorded.Erase("data/b.bin"));
  EXPECT_FALSE(recorded.Erase("data/b.bin"));
  EXPECT_FALSE(recorded.Erase("data/a.bin"));
  EXPECT_TRUE(recorded.Erase("old/x.bin"));
  EXPECT_FALSE(recorded.Erase("old/x.bin"));
  EXPECT_EQ(recorded.MatchOf(1), Match::None);
  EXPECT_EQ(recorded.ToMap(), (InstallState::FileMap{{"top.bin", kShaC}, {"old/y.bin", kShaC}}));

  recorded.Set("data/a.bin", kShaA);
  recorded.Set("data/c.bin", kShaB);
  EXPECT_EQ(recorded.EraseIf([](std::string_view path) { return path.starts_with("data/") || path == "old/y.bin"; }),
            3u);
  EXPECT_EQ(recorded.MatchOf(0), Match::None);
  EXPECT_EQ(recorded.MatchOf(2), Match::None);
  EXPECT_EQ(recorded.ToMap(), (InstallState::FileMap{{"top.bin", kShaC}}));
  EXPECT_EQ(recorded.size(), 1u);
}

// The state text made from the table must be the one the install state makes from the same files as
// a map, byte for byte but the time stamp: paths in ordinal (byte) order, where the manifest's own
// order differs (a supplementary character against one of U+E000-U+FFFF), names that need escapes,
// and SHA-256 texts that are not the manifest's.
TEST(RecordedFilesText, IsTheStateTextOfTheSameFiles) {
  const std::string kPrivateUse = "sym/\xEE\x80\x80.bin";  // U+E000
  const std::string kEmoji = "sym/\xF0\x9F\x98\x80.bin";   // U+1F600, before U+E000 in the manifest's order
  const ManifestTable manifest{{kPrivateUse, {1, Sha256Digest::Parse(kShaA)}},
                               {kEmoji, {2, Sha256Digest::Parse(kShaB)}},
                               {"a b/\"quoted\".bin", {3, Sha256Digest::Parse(kShaC)}},
                               {"data/x.bin", {4, Sha256Digest::Parse(kShaA)}},
                               {"data/y.bin", {5, Sha256Digest::Parse(kShaB)}}};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> set;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"nothing recorded", {}, std::nullopt},
      {"all as listed",
       {{kPrivateUse, kShaA},
        {kEmoji, kShaB},
        {"a b/\"quoted\".bin", kShaC},
        {"data/x.bin", kShaA},
        {"data/y.bin", kShaB}},
       "2.0"},
      {"other SHA-256 texts and unlisted paths",
       {{kEmoji, kShaB},
        {"data/x.bin", kShaC},
        {"data/y.bin", std::string(64, 'B')},
        {"data/old\tname.bin", kShaA},
        {"sym/\xEF\xBF\xBD.bin", kShaC},
        {"zzz.bin", kShaA}},
       std::nullopt},
  };
  const std::regex updated(R"("updated":"[^"]*")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedFiles recorded(manifest);
    for (const auto& [path, sha256] : c.set) recorded.Set(path, sha256);
    std::string text = recorded.Text(c.version);
    EXPECT_EQ(std::regex_replace(text, updated, R"("updated":"")"),
              std::regex_replace(InstallState::Text(c.version, recorded.ToMap()), updated, R"("updated":"")"));
    std::optional<InstallState> read = InstallState::Parse(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Files, recorded.ToMap());
    EXPECT_EQ(read->Version, c.version);
    std::vector<std::string> order;
    InstallState::ParseEach(text, [&](std::string_view path, std::string_view) { order.emplace_back(path); });
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << text;
  }
}

}  // namespace
}  // namespace vellmar
