/*
 * Runs the real launcher in two situations that end without a window: called as the uninstall
 * hook, and started while a newer package waits in its install. Each test prepares temporary
 * folders, starts a copy through StartIn, and then checks the exit status, the silence and what is
 * left on disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "update/fake_install.h"

namespace vellmar {
namespace {

/// Copies the launcher into `folder` and starts it there with a private home and `env` settings.
test::CommandRun StartIn(const std::filesystem::path& folder, const std::filesystem::path& home, const std::string& env,
                         const std::string& args) {
  std::filesystem::copy_file(VELLMAR_LAUNCHER_EXE, folder / "vellmar-launcher",
                             std::filesystem::copy_options::overwrite_existing);
  // Starting from "/" shows that the launcher goes by its own folder, not the working directory.
  // XDG_DATA_HOME is unset because it would take precedence over the private HOME.
  std::string command = "cd / && env -u XDG_DATA_HOME HOME='" + home.string() + "' " + env + " '" +
                        (folder / "vellmar-launcher").string() + "' " + args;
  return test::RunCommand(command);
}

TEST(LauncherHooks, TheUninstallHookRemovesTheUserFolderAndEndsQuietly) {
  test::TempDir folder, home, data, legacy;
  const auto userDir = data / "Vellmar Online";
  test::WriteFile(userDir / "logs" / "godot.log", "x");
  // Both settings point into temporary folders, so the hook's deletion stays away from the real
  // user's data.
  std::string env = "VELLMAR_LAUNCHER_TEST_USERDIR='" + userDir.string() + "' VELLMAR_LAUNCHER_TEST_LEGACY_ROOT='" +
                    legacy.Path().string() + "'";
  test::CommandRun run = StartIn(folder.Path(), home.Path(), env, "--veloapp-uninstall 1.0.0");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, "");
  EXPECT_FALSE(std::filesystem::exists(userDir));
  EXPECT_FALSE(std::filesystem::exists(folder / "logs"));
}

TEST(LauncherHooks, AnInstalledLauncherHandsAWaitingPackageToTheUpdater) {
  test::FakeInstall install("1.0.0");
  test::TempDir home;
  // One patch version above the installed 1.0.0, which makes it an update.
  test::WriteFile(install.Packages() / "Vellmar-1.0.1-full.nupkg", "package");
  test::CommandRun run = StartIn(install.Current(), home.Path(), "", "--lang=eng --size=800x600");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, "");
  EXPECT_FALSE(std::filesystem::exists(install.Root() / "logs"));
  // The updater's call is awaited, as it may be recorded only after the launcher has ended.
  auto calls = install.WaitForUpdaterCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  const auto packages = install.Packages();
  // The process id differs on each run, so only its form is checked. After the lone "--" come the
  // launcher's own arguments, unchanged and in order.
  EXPECT_THAT(calls[0],
              testing::ElementsAre("apply", "--silent", "--waitPid", testing::MatchesRegex("[0-9]+"), "--package",
                                   (packages / "Vellmar-1.0.1-full.nupkg").string(), "--root", install.Root().string(),
                                   "--packageDir", packages.string(), "--", "--lang=eng", "--size=800x600"));
}

}  // namespace
}  // namespace vellmar
