/*
 * Exercises replacing a file by renaming another over it, and deleting a file, when the target is
 * read-only or held open. HeldFile plays the other program, with or without delete sharing, and
 * its Release ends the hold. Without sharing both operations must fail as in use and leave the
 * files as they were; with sharing they must succeed, if need be by moving the old file aside.
 * Listing the folder afterwards shows what was left behind.
 */
#include "platform/file_replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_refusal.h"
#include "base/paths.h"
#include "support/held_file.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::HasSubstr;

// Takes away the write bits and leaves the other permissions alone. On Windows this sets the
// read-only attribute.
void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(
      path,
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
}

// Sorted, so that a test can compare the whole folder with a fixed list and notice any stray file.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(PathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceByRename, ReplacesAReadOnlyTarget) {
  test::TempDir dir;
  test::WriteFile(dir / "game.dat", "old");
  MakeReadOnly(dir / "game.dat");
  test::WriteFile(dir / "game.dat.zd-tmp-1", "new");
  platform::ReplaceByRename(dir / "game.dat.zd-tmp-1", dir / "game.dat");
  EXPECT_EQ(test::ReadFile(dir / "game.dat"), "new");
  // The temporary name is gone and no copy of the old file remains.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"game.dat"});
}

TEST(RemoveFile, DeletesAReadOnlyFileAndTakesAMissingOneAsDone) {
  test::TempDir dir;
  test::WriteFile(dir / "stale.dat", "old");
  MakeReadOnly(dir / "stale.dat");
  platform::RemoveFile(dir / "stale.dat");
  EXPECT_FALSE(std::filesystem::exists(dir / "stale.dat"));
  // The file is already gone: a second removal counts as success, so a caller may repeat it.
  EXPECT_NO_THROW(platform::RemoveFile(dir / "stale.dat"));
}

// The game, an editor or a scanner that opened the file without delete sharing blocks every rename of
// it: the replacement fails alone, says why, and works once the file is released.
TEST(ReplaceByRename, AFileHeldWithoutDeleteSharingFailsAsInUseUntilReleased) {
  test::TempDir dir;
  test::WriteFile(dir / "game.dat", "old");
  test::WriteFile(dir / "game.dat.zd-tmp-1", "new");
  test::HeldFile held(dir / "game.dat", test::HeldFile::DeleteSharing::No);
  // A non-empty refusal says why the file can't be held this way here; the test then has nothing
  // to show and is skipped.
  if (!held.Refusal().empty()) GTEST_SKIP() << held.Refusal();
  try {
    platform::ReplaceByRename(dir / "game.dat.zd-tmp-1", dir / "game.dat");
    // Records the failure without leaving the test, unlike FAIL.
    ADD_FAILURE() << "a held file was replaced";
  } catch (const FileRefusedError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::AccessDenied);
    EXPECT_EQ(error.Refusal(), FileRefusal::InUse);
    EXPECT_THAT(error.what(), HasSubstr("em uso por outro programa: "));
    EXPECT_THAT(error.what(), HasSubstr("game.dat"));
  }
  // The refused replacement must keep both files, because the retry below renames the same
  // temporary file.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.dat", "game.dat.zd-tmp-1"}));
  held.Release();
  platform::ReplaceByRename(dir / "game.dat.zd-tmp-1", dir / "game.dat");
  EXPECT_EQ(test::ReadFile(dir / "game.dat"), "new");
}

// A running program's file is held with delete sharing: it cannot be replaced, but renamed aside.
TEST(ReplaceByRename, AFileHeldWithDeleteSharingMakesWayForTheNewOne) {
  test::TempDir dir;
  test::WriteFile(dir / "game.exe", "old");
  test::WriteFile(dir / "game.exe.zd-tmp-1", "new");
  test::HeldFile held(dir / "game.exe", test::HeldFile::DeleteSharing::Yes);
  if (!held.Refusal().empty()) GTEST_SKIP() << held.Refusal();
  platform::ReplaceByRename(dir / "game.exe.zd-tmp-1", dir / "game.exe");
  EXPECT_EQ(test::ReadFile(dir / "game.exe"), "new");
  held.Release();
  // The old content may still be there under the target's name followed by kAsideMarker and a
  // suffix, or may already be gone. Both are accepted, but no other name is.
  for (const std::string& name : Names(dir.Path())) {
    EXPECT_TRUE(name == "game.exe" || name.starts_with(std::string("game.exe") + platform::kAsideMarker)) << name;
  }
}

TEST(RemoveFile, AHeldFileIsRenamedAsideWhenTheSystemAllowsElseRefusedAsInUse) {
  test::TempDir dir;
  test::WriteFile(dir / "locked.dat", "a");
  test::WriteFile(dir / "running.exe", "b");
  test::HeldFile locked(dir / "locked.dat", test::HeldFile::DeleteSharing::No);
  test::HeldFile running(dir / "running.exe", test::HeldFile::DeleteSharing::Yes);
  if (!locked.Refusal().empty()) GTEST_SKIP() << locked.Refusal();
  try {
    platform::RemoveFile(dir / "locked.dat");
    ADD_FAILURE() << "a held file was deleted";
  } catch (const std::exception& error) {
    // Kind and refusal are read from a plain std::exception here, so callers needn't catch the
    // specific type to learn them.
    EXPECT_EQ(FileRefusalOf(error), FileRefusal::InUse);
    EXPECT_EQ(KindOf(error), ErrorKind::AccessDenied);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "locked.dat"));
  // Windows may keep the name of a deleted file until its last handle closes.
  platform::RemoveFile(dir / "running.exe");
  running.Release();
  locked.Release();
  // Only the refused file remains: neither running.exe nor a renamed copy of it may be left once
  // the handles are closed.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"locked.dat"});
}

}  // namespace
}  // namespace vellmar
