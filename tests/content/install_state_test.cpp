/*
 * Checks how InstallState reads, writes and updates .zd-installed.json, the record of the
 * installed version and the hash of each file. Most reading cases go through both Read and
 * ReadEach, which must accept and reject the same texts. Writing replaces the whole record through
 * a temporary file, while RecordVerified merges pairs into what is already there. Each test works
 * in its own temporary folder.
 */
#include "content/install_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "support/full_regex.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

// Has the form of a SHA-256 in lowercase hex, 64 digits, which RecordVerified requires of a hash.
const std::string kStateSha = std::string(64, 'a');
const std::string kOtherStateSha = std::string(64, 'b');

// The order of directory_iterator is unspecified, so compare the result in order only when a
// single name is expected.
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// The state as a sync run reads it: file by file, from a text that ends in a NUL byte.
std::optional<InstallState> ReadEachOf(const std::filesystem::path& dir) {
  // Collects the entries into a state that can be compared with the result of Read. A path that
  // comes twice keeps its last hash, and without a header the entries collected so far are
  // dropped.
  InstallState state;
  std::optional<InstallState::Header> header =
      InstallState::ReadEach(dir, [&](std::string_view path, std::string_view sha256) {
        state.Files.insert_or_assign(std::string(path), std::string(sha256));
      });
  if (!header) return std::nullopt;
  state.Version = header->Version;
  state.Updated = header->Updated;
  return state;
}

// Covers broken JSON, wrong types and invalid Unicode, such as a lone surrogate or a cut-off UTF-8
// sequence. The last text passes its length of 14 explicitly: otherwise the string would end at
// the NUL after 12 characters and be a valid document.
TEST(InstallState, ReadsNoStateFromMissingOrDamagedFiles) {
  const std::string damaged[] = {
      "{",
      "[]",
      "null",
      "\"text\"",
      "",
      R"({"files":{"a":1}})",
      R"({"files":[]})",
      R"({"version":1})",
      R"({"updated":true})",
      R"({"version":"1",})",
      "\xEF\xBB\xBF{\"files\":{\"a\":null}}",
      R"({"files":{"a\udc00":"x"}})",
      "{\"files\":{\"a\xC3\":\"x\"}}",
      "{\"version\":\"\xED\xA0\x80\",\"files\":{}}",
      std::string("{\"files\":{}}\0x", 14),
  };
  test::TempDir dir;
  EXPECT_EQ(InstallState::Read(dir.Path()), std::nullopt);
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    test::WriteFile(dir / ".zd-installed.json", text);
    EXPECT_EQ(InstallState::Read(dir.Path()), std::nullopt);
    EXPECT_EQ(ReadEachOf(dir.Path()), std::nullopt);
  }
  // The file has to go before a folder can take its name; a folder there also counts as no state.
  std::filesystem::remove(dir / ".zd-installed.json");
  std::filesystem::create_directory(dir / ".zd-installed.json");
  EXPECT_EQ(InstallState::Read(dir.Path()), std::nullopt);
}

// Missing and null members are equal: no version, an empty time, no files. A number as version is
// still damage, as the test above shows. Paths and hashes are not validated on reading, so "../x"
// and "not a sha" come back as they stand, and an unknown member is skipped even if its number
// does not fit a double.
TEST(InstallState, ReadsLeniently) {
  struct Case {
    const char* name;
    std::string text;
    InstallState expected;
  } cases[] = {
      {"written form",
       R"({"version":"1.4.0","updated":"2026-01-31T12:00:00.0000000Z","files":{"data/a.bin":")" + kStateSha + "\"}}\n",
       {"1.4.0", "2026-01-31T12:00:00.0000000Z", {{"data/a.bin", kStateSha}}}},
      {"capitalized",
       R"({"Version":"1.4.0","Updated":"u","Files":{"data/a.bin":")" + kStateSha + "\"}}",
       {"1.4.0", "u", {{"data/a.bin", kStateSha}}}},
      {"empty object", "{}", {std::nullopt, "", {}}},
      {"nulls", R"({"version":null,"updated":null,"files":null,"other":[1,{}]})", {std::nullopt, "", {}}},
      {"number beyond the double range", R"({"version":"1","other":1e400})", {"1", "", {}}},
      {"kept verbatim",
       R"({"files":{"../x":"not a sha","\u00e9":")" + kStateSha + "\"}}",
       {std::nullopt, "", {{"../x", "not a sha"}, {"é", kStateSha}}}},
      // Long enough for strings to be copied in blocks, with escapes inside and at a block's edge.
      {"long names with escapes",
       R"({"files":{"assets/a-rather-long-folder/with \"quotes\" and a \\ slash.bin":")" + kStateSha +
           R"(","0123456789abcde\u00e9f0123456789abcdef.bin":")" + kStateSha + "\"}}",
       {std::nullopt,
        "",
        {{"assets/a-rather-long-folder/with \"quotes\" and a \\ slash.bin", kStateSha},
         {"0123456789abcde\u00e9f0123456789abcdef.bin", kStateSha}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / ".zd-installed.json", c.text);
    EXPECT_EQ(InstallState::Read(dir.Path()), c.expected);
    EXPECT_EQ(ReadEachOf(dir.Path()), c.expected);
  }
}

TEST(InstallState, WritesCompactStateAtomically) {
  test::TempDir dir;
  // Given as b, then T, but expected with T first, as its byte value is lower. The í is written as
  // an escape with uppercase hex digits.
  InstallState::Write(dir.Path(), std::nullopt, {{"b", kStateSha}, {"T\xC3\xADtulo", kOtherStateSha}});
  std::string text = test::ReadFile(dir / ".zd-installed.json");
  ASSERT_TRUE(text.ends_with("}}\n"));
  // The assertion before this makes sure that the character removed is the newline, which the
  // pattern leaves out.
  text.pop_back();
  EXPECT_THAT(text,
              test::MatchesFully(
                  R"(\{"version":null,"updated":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{7}Z",)"
                  R"("files":\{"T\\u00EDtulo":"b+","b":"a+"\}\})"));

  // A second write replaces the record instead of merging: the two earlier entries must be gone.
  InstallState::Write(dir.Path(), "1.4.0", {{"data/a.bin", kStateSha}});
  std::optional<InstallState> state = InstallState::Read(dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, "1.4.0");
  EXPECT_EQ(state->Files, (InstallState::FileMap{{"data/a.bin", kStateSha}}));
  // Ten characters of date, T, eight of time, a dot, seven decimals and Z make 28.
  EXPECT_EQ(state->Updated.size(), 28u);
  // Replaced through a temporary file that does not stay behind.
  EXPECT_THAT(FolderNames(dir.Path()), testing::ElementsAre(".zd-installed.json"));
}

TEST(InstallState, FailedWriteKeepsTheOldFileAndRaises) {
  test::TempDir dir;
  // A folder that is not empty cannot be replaced by a file, which makes the write fail at its
  // target.
  std::filesystem::create_directories(dir / ".zd-installed.json" / "busy");
  EXPECT_THROW(InstallState::Write(dir.Path(), "1", {{"a", kStateSha}}), Error);
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".zd-installed.json" / "busy"));
  // The failed write must not leave its temporary file behind either.
  EXPECT_THAT(FolderNames(dir.Path()), testing::ElementsAre(".zd-installed.json"));
  EXPECT_THROW(InstallState::Write(dir / "missing", "1", {}), Error);
}

TEST(InstallState, RecordVerifiedMergesValidPairsAndClearsTheVersion) {
  test::TempDir dir;
  InstallState::Write(dir.Path(), "1.4.0", {{"keep", kStateSha}, {"replace", kStateSha}});
  // Only "replace" and "new/file" may be taken over, the latter with its second hash because the
  // last pair wins. A path that leads out of the folder, a hash in uppercase and an empty hash are
  // dropped.
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"replace", kOtherStateSha},     {"new/file", kStateSha}, {"../x", kStateSha},
      {"upper", std::string(64, 'A')}, {"absent", ""},          {"new/file", kOtherStateSha},
  };
  InstallState::RecordVerified(dir.Path(), pairs);
  std::optional<InstallState> state = InstallState::Read(dir.Path());
  ASSERT_TRUE(state);
  // The files now recorded need no longer match one release, so 1.4.0 must not remain.
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files,
            (InstallState::FileMap{{"keep", kStateSha}, {"replace", kOtherStateSha}, {"new/file", kOtherStateSha}}));

  // Without an earlier record the same pairs create one, holding just the two accepted files.
  test::TempDir fresh;
  InstallState::RecordVerified(fresh.Path(), pairs);
  EXPECT_EQ(InstallState::Read(fresh.Path())->Files.size(), 2u);
}

}  // namespace
}  // namespace vellmar
