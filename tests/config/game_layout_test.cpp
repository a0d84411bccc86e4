/*
 * Checks how the launcher's root folder is found from the folder of its executable, and which
 * paths are derived from it. FromExeDir goes up to the parent only if the folder is called
 * "current", in any letter case, and an updater lies beside it. Otherwise the executable's own
 * folder is the root and the layout counts as not installed.
 */
#include "config/game_layout.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(GameLayout, FindsTheRootBesideTheUpdater) {
  struct Case {
    const char* name;
    const char* exeDir;   // below the temp folder
    const char* updater;  // file created in the temp folder, nullptr: none
    bool trailingSeparator;
    // Relative to the temp folder; an empty string stands for the temp folder itself, the parent
    // of exeDir.
    const char* root;
    bool installed;
  } cases[] = {
      {"installed", "current", "Update.exe", false, "", true},
      {"folder name ignores case", "CURRENT", "UpdateNix", false, "", true},
      {"mac updater", "current", "UpdateMac", true, "", true},
      {"no updater", "current", nullptr, false, "current", false},
      {"other folder", "bin", "Update.exe", false, "bin", false},
      {"trailing separator", "bin", nullptr, true, "bin", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::filesystem::create_directories(dir / c.exeDir);
    if (c.updater) test::WriteFile(dir / c.updater, "");
    std::filesystem::path exeDir = dir / c.exeDir;
    // += adds the character without joining, giving "current/", whose filename() is empty. The
    // folder name must still be recognised in that form.
    if (c.trailingSeparator) exeDir += std::filesystem::path::preferred_separator;
    GameLayout layout = GameLayout::FromExeDir(exeDir);
    // Joining an empty path would add a trailing separator, and paths that differ in that compare
    // as unequal.
    std::filesystem::path root = *c.root ? dir / c.root : dir.Path();
    EXPECT_EQ(layout.Root(), root);
    EXPECT_EQ(layout.Installed(), c.installed);
    EXPECT_EQ(layout.LogFile(), root / "logs" / "launcher.log");
  }
}

TEST(GameLayout, DerivesEveryPathFromTheRoot) {
  GameLayout layout("/x", false);
  EXPECT_EQ(layout.StateFile(), std::filesystem::path("/x/state.json"));
  EXPECT_EQ(layout.GamesDir(), std::filesystem::path("/x/games"));
  EXPECT_EQ(layout.ModernAssetsDir(), std::filesystem::path("/x/games/modern/assets"));
  EXPECT_EQ(layout.ModernExe(), std::filesystem::path("/x/games/modern/VellmarOnline.exe"));
  EXPECT_EQ(layout.ClassicExe(), std::filesystem::path("/x/games/classic/main.exe"));
}

TEST(GameLayout, StaticPlaces) {
  std::string channel = GameLayout::DefaultModernChannel();
  // The channel may name any of three architectures, so the test does not fix which one it runs
  // on.
  EXPECT_TRUE(channel == "modern-win-x64" || channel == "modern-win-x86" || channel == "modern-win-arm64") << channel;
  EXPECT_EQ(GameLayout::GodotUserDir().filename(), "Vellmar Online");
  EXPECT_EQ(GameLayout::LegacyGodotRoot().filename(), "VellmarOnline");
}

}  // namespace
}  // namespace vellmar
