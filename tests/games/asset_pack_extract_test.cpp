/*
 * Packs small zip archives in a temporary folder, runs PackExtractor on them and checks the files
 * on disk, the returned count and the VerifiedFiles record. The fixture's Extract writes the zip
 * and builds a new extractor each time, while m_verified lives as long as the test, so a second
 * call acts like the next part of one pack. PackManifestOf decides what may be written and
 * FilesBelow reports what was. Tests of damaged archives build the extractor themselves, because
 * they must change or supply the zip's bytes before it is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/sha256.h"
#include "games/pack_extractor.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vellmar {
namespace {

using test::ZipItem;
using testing::ElementsAre;
using testing::IsEmpty;

/// A manifest listing exactly these (name, content) pairs, whatever the names are.
AssetManifest PackManifestOf(const std::vector<std::pair<std::string, std::string>>& files) {
  ManifestTable::Builder map;
  for (const auto& [name, content] : files) {
    // Size and digest both come from the content, so an entry packed with other bytes differs in
    // at least one of them.
    map.Add(name, {static_cast<std::int64_t>(content.size()), Sha256Digest::Parse(Sha256::Of(content))});
  }
  return AssetManifest("1.0.0", "", std::move(map).Build());
}

/// Every file below `root`, relative, with "/" separators.
std::vector<std::string> FilesBelow(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (auto& item : std::filesystem::recursive_directory_iterator(root)) {
    // Directories are left out, so an empty folder left behind does not show up in the
    // comparisons.
    if (item.is_regular_file()) files.push_back(item.path().lexically_relative(root).generic_string());
  }
  // Directory iteration has no defined order; sorting lets the tests compare with ElementsAre.
  std::sort(files.begin(), files.end());
  return files;
}

class AssetPackExtractTest : public testing::Test {
 protected:
  AssetPackExtractTest() { std::filesystem::create_directories(m_target); }

  std::int32_t Extract(const std::vector<ZipItem>& items, const AssetManifest& manifest,
                       const std::function<bool(std::string_view)>& isPlayerPath = {}) {
    test::WriteZip(m_zip, items);
    // Each call gets a new extractor that shares only the target folder and m_verified with
    // earlier ones. With an empty isPlayerPath no path is held back for the player.
    return PackExtractor(m_target, manifest, m_verified, isPlayerPath).Extract(m_zip, {});
  }

  // Must stay above m_zip and m_target, whose initialisers use it; members are initialised in
  // declaration order.
  test::TempDir m_root;
  std::filesystem::path m_zip = m_root / "part.zip";
  // The target sits two levels down so that escapes to its parents would be seen.
  std::filesystem::path m_target = m_root / "games" / "target";
  // Carries over from one extractor to the next, which is how a later part can know that a file
  // was already handled.
  VerifiedFiles m_verified;
};

TEST_F(AssetPackExtractTest, WritesListedEntriesAndRecordsThem) {
  std::string big = std::string(300000, 'x') + "end";
  AssetManifest manifest = PackManifestOf({{"a.txt", "alpha"}, {"img/b.png", "png!"}, {"deep/c/d.bin", big}});
  // Five entries give three writes: the folder entry and the name missing from the manifest are
  // passed over without an error. The true in img/b.png asks for a stored entry, so both stored
  // and deflated data are covered.
  std::int32_t written = Extract({{"dir/", ""},
                                  {"a.txt", "alpha"},
                                  {"img/b.png", "png!", true},
                                  {"deep/c/d.bin", big},
                                  {"unlisted.txt", "nobody wants me"}},
                                 manifest);
  EXPECT_EQ(written, 3);
  EXPECT_THAT(FilesBelow(m_root / "games"), ElementsAre("target/a.txt", "target/deep/c/d.bin", "target/img/b.png"));
  EXPECT_EQ(test::ReadFile(m_target / "deep/c/d.bin"), big);
  // The record comes back in path order, not in zip order: deep/c/d.bin was packed after img/b.png
  // but is listed before it.
  EXPECT_THAT(m_verified.Pairs(), ElementsAre(std::pair<std::string, std::string>{"a.txt", Sha256::Of("alpha")},
                                              std::pair<std::string, std::string>{"deep/c/d.bin", Sha256::Of(big)},
                                              std::pair<std::string, std::string>{"img/b.png", Sha256::Of("png!")}));
}

TEST_F(AssetPackExtractTest, NeverWritesOutsideTheTarget) {
  // The manifest lists the hostile names too, so only the entry checks stand in the way.
  std::vector<std::string> hostile{"/abs.txt",           "../up.txt",    "sub/../../up2.txt", "..\\back.txt",
                                   "sub\\..\\..\\x.txt", "C:/drive.txt", "C:drive2.txt",      "./dot.txt",
                                   "sub//twice.txt",     "sub/./x.txt"};
  std::vector<std::pair<std::string, std::string>> listed;
  std::vector<ZipItem> items;
  for (const auto& name : hostile) {
    listed.emplace_back(name, "evil");
    items.push_back({name, "evil"});
  }
  EXPECT_EQ(Extract(items, PackManifestOf(listed)), 0);
  // Looks from the root, two levels above the target, so "../up.txt" landing in games/ would be
  // found. The zip itself is the one file expected.
  EXPECT_THAT(FilesBelow(m_root.Path()), ElementsAre("part.zip"));
  EXPECT_TRUE(m_verified.Empty());
}

TEST_F(AssetPackExtractTest, SkipsEntriesThatDoNotMatchTheManifest) {
  struct Case {
    const char* Name;
    std::string Listed;
    std::string Packed;
  } cases[] = {
      {"other size", "abcdef", "abc"},
      {"same size, other bytes", "abcdef", "abcxyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // "abc" has 3 bytes where 6 are listed, so the size gives it away. "abcxyz" has the right 6
    // bytes, so only the digest can tell it apart.
    EXPECT_EQ(Extract({{"f.txt", c.Packed}}, PackManifestOf({{"f.txt", c.Listed}})), 0);
    EXPECT_THAT(FilesBelow(m_target), IsEmpty());
  }
}

TEST_F(AssetPackExtractTest, HeadersThatLieAboutTheSizeWriteNothing) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "deflated");
    std::string real(5000, 'r');
    // The first 100 bytes of the real data equal this string. An extractor that stopped at the
    // claimed size would get a file matching the manifest in both size and digest, so the test
    // also rules out silent truncation.
    std::string claimed(100, 'r');
    test::WriteZip(m_zip, {{"f.bin", real, stored}});
    test::LieAboutSizes(m_zip, static_cast<std::uint32_t>(claimed.size()));
    // Two outcomes are accepted: the entry is skipped and 0 returned, or an InvalidData error is
    // thrown. Either way nothing may be on disk or in the record.
    try {
      EXPECT_EQ(PackExtractor(m_target, PackManifestOf({{"f.bin", claimed}}), m_verified, {}).Extract(m_zip, {}), 0);
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::InvalidData) << error.what();
    }
    EXPECT_THAT(FilesBelow(m_target), IsEmpty());
    EXPECT_TRUE(m_verified.Empty());
  }
}

TEST_F(AssetPackExtractTest, LeavesPresentAndPlayerFilesAlone) {
  test::WriteFile(m_target / "same.txt", "MINE!");  // right size, other content: not rewritten
  AssetManifest manifest = PackManifestOf({{"same.txt", "theirs"}, {"main.ini", "defaults"}, {"x.txt", "x"}});
  // This content is what the extractor meets: six bytes, as long as "theirs" but different. It
  // must survive, so for a file already there the size alone decides that it is left as it is.
  test::WriteFile(m_target / "same.txt", "mine!!");
  std::int32_t written = Extract({{"same.txt", "theirs"}, {"main.ini", "defaults"}, {"x.txt", "x"}}, manifest,
                                 [](std::string_view path) { return path == "main.ini"; });
  EXPECT_EQ(written, 1);
  EXPECT_EQ(test::ReadFile(m_target / "same.txt"), "mine!!");
  // main.ini did not exist before, so a player path is not even created from the pack.
  EXPECT_FALSE(std::filesystem::exists(m_target / "main.ini"));
  EXPECT_EQ(test::ReadFile(m_target / "x.txt"), "x");
}

TEST_F(AssetPackExtractTest, OneWriterPerFileAcrossParts) {
  AssetManifest manifest = PackManifestOf({{"a.txt", "alpha"}, {"B.txt", "beta"}});
  EXPECT_EQ(Extract({{"a.txt", "alpha"}}, manifest), 1);
  // With the file gone, its presence on disk can't be the reason for skipping it; only the record
  // in m_verified is left to stop a second write.
  std::filesystem::remove(m_target / "a.txt");
  // Another part with the same name, or one that is the same file where letter case is ignored,
  // is not written again.
  EXPECT_EQ(Extract({{"a.txt", "alpha"}, {"A.TXT", "alpha"}, {"B.txt", "beta"}}, manifest), 1);
  EXPECT_FALSE(std::filesystem::exists(m_target / "a.txt"));
  EXPECT_EQ(test::ReadFile(m_target / "B.txt"), "beta");
}

TEST_F(AssetPackExtractTest, TemporaryNamesNeverTakeAFileOfTheManifest) {
  // The large entry is streamed after the small one was placed, through a name of its own.
  std::string big = std::string((1 << 20) + 10, 'x');
  // The small file's name is the large one's plus a temporary-looking suffix. It is placed first,
  // so a temporary file of that same name would overwrite it and then be renamed away.
  AssetManifest manifest = PackManifestOf({{"x.bin", big}, {"x.bin.zd-tmp-pack", "a file of its own"}});
  EXPECT_EQ(Extract({{"x.bin.zd-tmp-pack", "a file of its own"}, {"x.bin", big, true}}, manifest), 2);
  EXPECT_THAT(FilesBelow(m_target), ElementsAre("x.bin", "x.bin.zd-tmp-pack"));
  EXPECT_EQ(test::ReadFile(m_target / "x.bin"), big);
  EXPECT_EQ(test::ReadFile(m_target / "x.bin.zd-tmp-pack"), "a file of its own");
}

TEST_F(AssetPackExtractTest, LargeEntriesThatCompressWellAreStreamedWhole) {
  // The last compressed bytes inflate to more than one piece of output.
  std::string big((2 << 20) + 7, 'z');
  EXPECT_EQ(Extract({{"big.bin", big}}, PackManifestOf({{"big.bin", big}})), 1);
  EXPECT_EQ(test::ReadFile(m_target / "big.bin"), big);
}

TEST_F(AssetPackExtractTest, CorruptZipFailsWithoutWriting) {
  // A valid archive, used for the "cut short" case. A zip ends with its central directory, so
  // dropping the second half removes the part a reader starts from.
  std::string bytes = test::ZipBytes({{"a.txt", std::string(10000, 'a')}, {"b.txt", "b"}});
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"not a zip", "hello, this is not a zip archive at all"},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteFile(m_zip, c.Bytes);
    try {
      PackExtractor(m_target, PackManifestOf({{"a.txt", std::string(10000, 'a')}, {"b.txt", "b"}}), m_verified, {})
          .Extract(m_zip, {});
      // Reached only if Extract returns; a missing exception would otherwise pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
    }
    EXPECT_THAT(FilesBelow(m_target), IsEmpty());
  }
}

TEST_F(AssetPackExtractTest, DamagedEntryDataIsNeverPlaced) {
  std::string text(20000, 'q');
  // Breaks up the run of equal letters, so that the search below finds the start of the entry's
  // data.
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  test::WriteZip(m_zip, {{"a.txt", text, true}});
  std::string bytes = test::ReadFile(m_zip);
  // Works because the entry is stored, so its text appears in the zip as it is.
  std::size_t at = bytes.find(text.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  // One byte changes and the length stays the same, so the size checks still pass and the damage
  // shows only in the checksums.
  bytes[at + 100] ^= 0x55;  // stored data altered: the CRC no longer matches
  test::WriteFile(m_zip, bytes);
  try {
    EXPECT_EQ(PackExtractor(m_target, PackManifestOf({{"a.txt", text}}), m_verified, {}).Extract(m_zip, {}), 0);
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
  }
  EXPECT_THAT(FilesBelow(m_target), IsEmpty());
}

}  // namespace
}  // namespace vellmar
