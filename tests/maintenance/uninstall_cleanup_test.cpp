/*
 * Checks when uninstalling deletes the user folder and when it must leave it alone. Run decides
 * from the folder's name, from what is really at that path and from whether an older client is
 * still installed, and reports its decision as an outcome. RunHook reaches the same decisions with
 * paths taken from variables. The tests compare the outcome with what remains on disk, since a
 * wrong deletion would cost the user's files.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/paths.h"
#include "maintenance/uninstall_cleanup.h"
#include "support/scoped_variable.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

TEST(UninstallCleanup, OutcomesOfRun) {
  struct Case {
    const char* name;
    const char* folder;   // created with a file inside, when not null
    const char* userDir;  // passed to Run, below the temp folder
    bool legacyUpdater;
    UserDirOutcome outcome;
    bool folderRemains;
  } cases[] = {
      {"the game's folder", "Vellmar Online", "Vellmar Online", false, UserDirOutcome::Deleted, false},
      {"letter case ignored", "vellmar online", "vellmar online", false, UserDirOutcome::Deleted, false},
      {"trailing separator", "Vellmar Online", "Vellmar Online/", false, UserDirOutcome::Deleted, false},
      {"another name", "other", "other", false, UserDirOutcome::NotOurs, true},
      {"a longer name", "Vellmar Online 2", "Vellmar Online 2", false, UserDirOutcome::NotOurs, true},
      {"parent through ..", "x/Vellmar Online", "x/Vellmar Online/..", false, UserDirOutcome::NotOurs, true},
      {"no folder", nullptr, "Vellmar Online", false, UserDirOutcome::Missing, false},
      {"older client installed", "Vellmar Online", "Vellmar Online", true, UserDirOutcome::KeptForLegacy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.folder) test::WriteFile(dir / c.folder / "settings.cfg", "x");
    // The legacy folder exists in every case, so that Update.exe alone makes the difference.
    fs::create_directories(dir / "legacy");
    if (c.legacyUpdater) test::WriteFile(dir / "legacy" / "Update.exe", "");
    EXPECT_EQ(UninstallCleanup::Run(dir / c.userDir, dir / "legacy"), c.outcome);
    if (c.folder) {
      EXPECT_EQ(fs::exists(dir / c.folder / "settings.cfg"), c.folderRemains);
    }
  }
}

TEST(UninstallCleanup, ALinkNamedLikeTheGameLosesOnlyTheLink) {
  test::TempDir dir;
  test::WriteFile(dir / "elsewhere" / "keep", "x");
  if (!test::TryCreateSymlink(dir / "elsewhere", dir / "Vellmar Online")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(UninstallCleanup::Run(dir / "Vellmar Online", std::nullopt), UserDirOutcome::Deleted);
  // symlink_status looks at the link itself, whereas a plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Vellmar Online")));
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "keep"));
}

TEST(UninstallCleanup, AFileNamedLikeTheGameIsNoFolderAndStays) {
  test::TempDir dir;
  test::WriteFile(dir / "Vellmar Online", "x");
  // The name fits, but a regular file is treated as if no folder were there.
  EXPECT_EQ(UninstallCleanup::Run(dir / "Vellmar Online", std::nullopt), UserDirOutcome::Missing);
  EXPECT_EQ(test::ReadFile(dir / "Vellmar Online"), "x");
}

TEST(UninstallCleanup, LegacyInstalledNeedsTheUpdater) {
  test::TempDir dir;
  EXPECT_FALSE(UninstallCleanup::LegacyInstalled(std::nullopt));
  EXPECT_FALSE(UninstallCleanup::LegacyInstalled(dir.Path()));
  // A folder called Update.exe does not count as the updater; it has to be a file.
  fs::create_directory(dir / "Update.exe");
  EXPECT_FALSE(UninstallCleanup::LegacyInstalled(dir.Path()));
  fs::remove(dir / "Update.exe");
  test::WriteFile(dir / "Update.exe", "");
  EXPECT_TRUE(UninstallCleanup::LegacyInstalled(dir.Path()));
}

// The blocks build on each other: the first two must leave the game's folder in place, or the
// third would have nothing to delete.
TEST(UninstallCleanup, HookFollowsTheTestVariables) {
  test::TempDir dir;
  test::WriteFile(dir / "Vellmar Online" / "a", "x");
  test::WriteFile(dir / "other" / "a", "x");
  test::WriteFile(dir / "legacy" / "Update.exe", "");
  {
    test::ScopedVariable user(UninstallCleanup::kUserDirVariable, PathToUtf8(dir / "other"));
    EXPECT_EQ(UninstallCleanup::RunHook(), UserDirOutcome::NotOurs);
  }
  {
    test::ScopedVariable user(UninstallCleanup::kUserDirVariable, PathToUtf8(dir / "Vellmar Online"));
    test::ScopedVariable legacy(UninstallCleanup::kLegacyRootVariable, PathToUtf8(dir / "legacy"));
    EXPECT_EQ(UninstallCleanup::RunHook(), UserDirOutcome::KeptForLegacy);
  }
  {
    test::ScopedVariable user(UninstallCleanup::kUserDirVariable, PathToUtf8(dir / "Vellmar Online"));
    // This folder is not created, so no older client is found and the deletion goes ahead.
    test::ScopedVariable legacy(UninstallCleanup::kLegacyRootVariable, PathToUtf8(dir / "nothing"));
    EXPECT_EQ(UninstallCleanup::RunHook(), UserDirOutcome::Deleted);
  }
  EXPECT_FALSE(fs::exists(dir / "Vellmar Online"));
  EXPECT_TRUE(fs::exists(dir / "other" / "a"));
}

}  // namespace
}  // namespace vellmar
