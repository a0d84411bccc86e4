#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/temp_dir.h"
#include "update/fake_install.h"

namespace vellmar {
namespace {

struct ProcessRun {
  int status = -1;
  std::string output;
};

/// Copies the launcher into `folder` and starts it there with a private home and `env` settings.
ProcessRun StartIn(const std::filesystem::path& folder, const std::filesystem::path& home, const std::string& env,
                   const std::string& args) {
  std::filesystem::copy_file(VELLMAR_LAUNCHER_EXE, folder / "vellmar-launcher",
                             std::filesystem::copy_options::overwrite_existing);
  std::string command = "cd / && env -u XDG_DATA_HOME HOME='" + home.string() + "' " + env + " '" +
                        (folder / "vellmar-launcher").string() + "' " + args + " 2>&1";
  ProcessRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(LauncherHooks, TheUninstallHookRemovesTheUserFolderAndEndsQuietly) {
  test::TempDir folder, home, data, legacy;
  const auto userDir = data / "Vellmar Online";
  test::WriteFile(userDir / "logs" / "godot.log", "x");
  std::string env = "VELLMAR_LAUNCHER_TEST_USERDIR='" + userDir.string() + "' VELLMAR_LAUNCHER_TEST_LEGACY_ROOT='" +
                    legacy.Path().string() + "'";
  ProcessRun run = StartIn(folder.Path(), home.Path(), env, "--veloapp-uninstall 1.0.0");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(std::filesystem::exists(userDir));
  EXPECT_FALSE(std::filesystem::exists(folder / "logs"));
}

TEST(LauncherHooks, AnInstalledLauncherHandsAWaitingPackageToTheUpdater) {
  test::FakeInstall install("1.0.0");
  test::TempDir home;
  test::WriteFile(install.Packages() / "Vellmar-1.0.1-full.nupkg", "package");
  ProcessRun run = StartIn(install.Current(), home.Path(), "", "--lang=eng --size=800x600");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(std::filesystem::exists(install.Root() / "logs"));
  auto calls = install.WaitForUpdaterCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  const auto packages = install.Packages();
  EXPECT_THAT(calls[0],
              testing::ElementsAre("apply", "--silent", "--waitPid", testing::MatchesRegex("[0-9]+"), "--package",
                                   (packages / "Vellmar-1.0.1-full.nupkg").string(), "--root", install.Root().string(),
                                   "--packageDir", packages.string(), "--", "--lang=eng", "--size=800x600"));
}

}  // namespace
}  // namespace vellmar
