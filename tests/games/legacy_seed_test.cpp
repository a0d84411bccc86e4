/*
 * Checks how LegacySeed fills a new install from an older one instead of downloading. The older
 * folder's state file lists a hash for each path; paths whose hash equals the one in the wanted
 * manifest become candidates and are hard linked, or copied where a link is refused.
 * WriteOlderInstall sets up the source, Run carries out the seeding into the fixture's target, and
 * the tests look at the returned totals, the log lines and the files themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/sha256.h"
#include "games/legacy_seed.h"
#include "platform/hard_link.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged_files.h"

namespace vellmar {
namespace {

using testing::ElementsAre;

// The version differs from the 1.0.0 of the older installs on purpose: files are matched by path
// and content hash, not by version.
AssetManifest SeedManifestOf(const test::Files& files) {
  return AssetManifest::Parse(test::ManifestJson("2.0.0", files));
}

/// An older install: its files on disk and the state that lists them.
void WriteOlderInstall(const std::filesystem::path& dir, const test::Files& files,
                       const std::optional<std::string>& version) {
  // Hashes are taken from the given content, not read back from disk. A test that rewrites a file
  // afterwards gets a state that no longer fits it.
  InstallState::FileMap state;
  for (const auto& [path, content] : files) {
    test::WriteFile(dir / path, content);
    state[path] = Sha256::Of(content);
  }
  InstallState::Write(dir, version, state);
}

// Source and target are fresh folders for each test, and the log is emptied at the start of each
// run, so m_log speaks only of the latest one.
class LegacySeedTest : public testing::Test {
 protected:
  SeedResult Run(const std::filesystem::path& source, const AssetManifest& manifest) {
    m_log.clear();
    return LegacySeed::RunAsync(source, m_target.Path(), manifest,
                                [this](const std::string& line) { m_log.push_back(line); }, {});
  }

  test::TempDir m_source;
  test::TempDir m_target;
  std::vector<std::string> m_log;
};

// Three files agree by hash between state and manifest: a.png, sub/b.ogg and edited.txt. The last
// is 3 bytes on disk where the manifest wants 5, so it is dropped later, leaving 2 links and 7 + 6
// = 13 bytes. changed.txt fails the hash comparison and is not among the three.
TEST_F(LegacySeedTest, LinksWantedFilesAndLeavesTheRest) {
  test::Files older{{"a.png", "picture"}, {"sub/b.ogg", "sound!"}, {"changed.txt", "old"}, {"edited.txt", "12345"}};
  WriteOlderInstall(m_source.Path(), older, "1.0.0");
  test::WriteFile(m_source / "edited.txt", "123");    // edited after its state was written
  test::WriteFile(m_target / "present.txt", "mine");  // present in the target: not a candidate
  test::Files wanted{{"a.png", "picture"}, {"sub/b.ogg", "sound!"}, {"changed.txt", "new"}, {"edited.txt", "12345"}};
  AssetManifest manifest = SeedManifestOf(wanted);
  test::WriteFile(m_source / "present.txt", "other");

  SeedResult result = Run(m_source.Path(), manifest);

  EXPECT_EQ(result, (SeedResult{.Linked = 2, .Bytes = 13, .Note = "2 links e 0 cópias (0.0 MB)"}));
  EXPECT_THAT(m_log, ElementsAre("instalação antiga " + m_source.Path().string() +
                                     " (versão 1.0.0): 3 arquivos para reaproveitar",
                                 "instalação antiga: 2 links e 0 cópias (0.0 MB)"));
  EXPECT_EQ(test::ReadFile(m_target / "a.png"), "picture");
  EXPECT_EQ(test::ReadFile(m_target / "sub/b.ogg"), "sound!");
  EXPECT_FALSE(std::filesystem::exists(m_target / "changed.txt"));
  EXPECT_FALSE(std::filesystem::exists(m_target / "edited.txt"));
  EXPECT_EQ(test::ReadFile(m_target / "present.txt"), "mine");
  // A count of 2 shows that source and target share one file; a copy would have 1.
  EXPECT_EQ(platform::HardLinkCount(m_target / "a.png"), 2u);
}

// These runs end before any file is touched, with the reason only in the note. A state without
// files is treated like no state at all. The target is shared by the rows and stays empty, because
// none of them brings a file over.
TEST_F(LegacySeedTest, EarlyResultsAreNotLogged) {
  struct Case {
    const char* Name;
    bool WriteState;
    test::Files Older;
    const char* Note;
  } cases[] = {
      {"no state", false, {{"a.png", "x"}}, "sem instalação antiga"},
      {"empty state", true, {}, "sem instalação antiga"},
      {"nothing in common", true, {{"a.png", "other"}}, "nada a reaproveitar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir source;
    if (c.WriteState) {
      WriteOlderInstall(source.Path(), c.Older, "1.0.0");
    } else {
      for (const auto& [path, content] : c.Older) test::WriteFile(source / path, content);
    }
    EXPECT_EQ(Run(source.Path(), SeedManifestOf({{"a.png", "x"}})), (SeedResult{.Note = c.Note}));
    EXPECT_TRUE(m_log.empty());
  }
}

// A state without a version is still usable for seeding; the log just says parcial in place of the
// number.
TEST_F(LegacySeedTest, PartialStateIsNamedAsSuch) {
  WriteOlderInstall(m_source.Path(), {{"a.png", "x"}}, std::nullopt);
  Run(m_source.Path(), SeedManifestOf({{"a.png", "x"}}));
  ASSERT_FALSE(m_log.empty());
  EXPECT_THAT(m_log[0], testing::HasSubstr(" (versão parcial): 1 arquivos para reaproveitar"));
}

TEST_F(LegacySeedTest, CopiesAcrossVolumesThroughTemporaryName) {
  // /dev/shm is a memory file system: a hard link from there into the temp folder is refused.
  std::filesystem::path shm = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(shm, error)) GTEST_SKIP() << "no second volume";
  // This folder lies outside the fixture's temporary folders and has to be removed by hand.
  // Borrowing the target's folder name keeps runs with different targets apart.
  std::filesystem::path source = shm / ("vellmar-seed-" + m_target.Path().filename().string());
  WriteOlderInstall(source, {{"a.png", "picture"}, {"b/c.bin", std::string(2 << 20, 'z')}}, "1.0.0");

  SeedResult result = Run(source, SeedManifestOf({{"a.png", "picture"}, {"b/c.bin", std::string(2 << 20, 'z')}}));
  std::filesystem::remove_all(source, error);

  // The total is 7 + 2097152 bytes. Shown as 2.0, it is divided by 1048576; a division by one
  // million would give 2.1.
  EXPECT_EQ(result, (SeedResult{.Copied = 2, .Bytes = 7 + (2 << 20), .Note = "0 links e 2 cópias (2.0 MB)"}));
  EXPECT_EQ(test::ReadFile(m_target / "a.png"), "picture");
  EXPECT_EQ(test::ReadFile(m_target / "b/c.bin").size(), 2u << 20);
  EXPECT_FALSE(std::filesystem::exists(m_target / "a.png.zd-tmp-seed"));
}

TEST_F(LegacySeedTest, AnUnreadableOlderFileIsSkippedAndTheRestReused) {
  // Another volume, so that every file is copied: a hard link needs no read permission.
  std::filesystem::path shm = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(shm, error)) GTEST_SKIP() << "no second volume";
  // The test can leave early through a skip, so the cleanup sits in a destructor. The error code
  // overload keeps a file system error from being thrown there. Being declared before player, this
  // object is destroyed after it.
  struct RemovedAtEnd {
    std::filesystem::path Path;
    ~RemovedAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  } source{shm / ("vellmar-seed-" + m_target.Path().filename().string())};
  test::Files older{{"a.png", "picture"}, {"b/locked.bin", "secret"}, {"c.ogg", "sound!"}};
  WriteOlderInstall(source.Path, older, "1.0.0");
  std::filesystem::permissions(source.Path / "b/locked.bin", std::filesystem::perms::none);

  test::UnprivilegedFiles player({m_target.Path()});
  if (!player.Refusal().empty()) GTEST_SKIP() << player.Refusal();
  // Some accounts, such as root, can read a file without any permission bits. The probe skips the
  // test there, since the copy would succeed and the case could not arise.
  if (std::ifstream(source.Path / "b/locked.bin")) GTEST_SKIP() << "a file without read permission is read here";
  SeedResult result = Run(source.Path, SeedManifestOf(older));

  // Only the two readable files count, 7 + 6 = 13 bytes. The unreadable one neither ends the run
  // nor leaves its temporary name behind.
  EXPECT_EQ(result, (SeedResult{.Copied = 2, .Bytes = 13, .Note = "0 links e 2 cópias (0.0 MB)"}));
  EXPECT_EQ(test::ReadFile(m_target / "a.png"), "picture");
  EXPECT_EQ(test::ReadFile(m_target / "c.ogg"), "sound!");
  EXPECT_FALSE(std::filesystem::exists(m_target / "b/locked.bin"));
  EXPECT_FALSE(std::filesystem::exists(m_target / "b/locked.bin.zd-tmp-seed"));
}

// Refusal is a return value and not an exception, which is what lets a caller fall back to
// copying. An existing target is not replaced.
TEST_F(LegacySeedTest, HardLinkReportsRefusal) {
  test::WriteFile(m_source / "a", "x");
  EXPECT_TRUE(LegacySeed::HardLink(m_source / "a", m_target / "a"));
  EXPECT_FALSE(LegacySeed::HardLink(m_source / "a", m_target / "a"));        // exists
  EXPECT_FALSE(LegacySeed::HardLink(m_source / "missing", m_target / "b"));  // no such file
  EXPECT_EQ(test::ReadFile(m_target / "a"), "x");
}

}  // namespace
}  // namespace vellmar
