#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "content/asset_channel.h"
#include "content/install_state.h"
#include "support/progress_wait.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vellmar {
namespace {

using testing::HasSubstr;

/// Starts vellmar-store with `args`, standard error into `errors`; returns the process number.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& errors) {
  std::vector<char*> argv;
  std::string exe = VELLMAR_STORE_EXE;
  argv.push_back(exe.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(StoreInterrupt, CtrlCSavesTheStateExitsInterruptedAndTheSameCommandResumes) {
  test::Files files;
  for (int i = 0; i < 8; ++i) files["small/f" + std::to_string(i)] = test::Content(3000 + i, i);
  files["big.bin"] = test::Content(2'000'000, 99);
  test::StoreServer server({}, test::Scheme::Http);
  AssetManifest manifest = test::PutStore(server, "/store/", "main", "2.0.0", files);
  std::string big = "/store/" + AssetChannel::ObjectKey(manifest.Files().At("big.bin").Sha256.Hex());
  server.AddFault({.Path = big, .StallAfter = 100'000});
  test::TempDir work;
  std::filesystem::path dir = work / "D";
  std::vector<std::string> args = {
      "sync", server.BaseUrl() + "store/", dir.string(), "--channel", "main", "--rate", "0", "--retries", "0"};

  pid_t pid = Spawn(args, work / "errors.txt");
  bool smallOnes = test::WaitForProgress([&] {
    for (int i = 0; i < 8; ++i)
      if (!std::filesystem::exists(dir / ("small/f" + std::to_string(i)))) return false;
    return !server.RequestsTo(big).empty();
  });
  ASSERT_TRUE(smallOnes) << "the small files were not in place with the big one asked for within "
                         << test::kProgressBound.count() << " s\n"
                         << test::ReadFile(work / "errors.txt");
  ::kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130);
  std::string errors = test::ReadFile(work / "errors.txt");
  EXPECT_THAT(errors, HasSubstr("OperationCanceledException: "));
  EXPECT_THAT(errors, HasSubstr("\nrun the same command again to resume\n"));
  auto state = InstallState::Read(dir);
  ASSERT_TRUE(state) << errors;
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 8u);
  EXPECT_FALSE(state->Files.contains("big.bin"));

  server.ClearFaults();
  server.ClearRequests();
  EXPECT_EQ(Wait(Spawn(args, work / "errors.txt")), 0) << test::ReadFile(work / "errors.txt");
  EXPECT_THAT(test::ReadFile(work / "errors.txt"), HasSubstr("1 para baixar"));
  EXPECT_EQ(InstallState::Read(dir)->Version, "2.0.0");
}

}  // namespace
}  // namespace vellmar
