#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "content/install_state.h"
#include "support/progress_wait.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vellmar {
namespace {

/// Starts vellmar-store with `args`, its output thrown away; returns the process number.
pid_t SpawnSync(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string exe = VELLMAR_STORE_EXE;
  argv.push_back(exe.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// The object requests the server has received since its list was last cleared.
std::size_t ObjectRequests(const test::StoreServer& server) {
  auto requests = server.Requests();
  return std::count_if(requests.begin(), requests.end(),
                       [](const test::RequestRecord& request) { return request.Path.starts_with("/store/objects/"); });
}

int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

/// Every file present holds its manifest content; the state, when present, parses and records only
/// files that are in place with that content.
void ExpectNothingCorrupt(const std::filesystem::path& dir, const AssetManifest& manifest) {
  for (const auto& [path, entry] : manifest.Files()) {
    std::filesystem::path file = dir / path;
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(Sha256::HashFile(file).Sha256, entry.Sha256) << path;
    }
  }
  if (!std::filesystem::exists(dir / ".zd-installed.json")) return;
  auto state = InstallState::Read(dir);
  ASSERT_TRUE(state) << "state file does not parse";
  for (const auto& [path, sha] : state->Files) {
    ASSERT_TRUE(manifest.Files().Contains(path)) << path;
    EXPECT_EQ(sha, manifest.Files().At(path).Sha256) << path;
    EXPECT_EQ(Sha256::HashFile(dir / path).Sha256, sha) << path;
  }
}

TEST(SyncKill, KilledRunsNeverLeaveWrongContentAndTheLastRunFinishes) {
  test::Files files;
  for (int i = 0; i < 300; ++i) {
    std::size_t size = i % 25 == 0 ? 1'500'000 + i * 1000 : 500 + i * 97;
    files["set" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".bin"] = test::Content(size, i);
  }
  test::StoreServer server({}, test::Scheme::Http);
  AssetManifest manifest = test::PutStore(server, "/store/", "main", "3.0.0", files);
  test::TempDir dir;
  std::vector<std::string> args = {"sync",
                                   server.BaseUrl() + "store/",
                                   dir.Path().string(),
                                   "--channel",
                                   "main",
                                   "--rate",
                                   "100",
                                   "--concurrency",
                                   "6",
                                   "--retries",
                                   "0"};

  // Each run is killed once it has asked for a few objects (so with downloads in flight), never
  // after a set time: a slow start under load would otherwise see every kill land before the
  // downloads. The pace keeps what a run gets done before its kill small beside the whole, also
  // when the kill comes late on a busy machine.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> requests(1, 4);
  int midway = 0;  // kills that hit a run with some files in place and some not
  for (int kill = 0; kill < 24; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const std::size_t target = requests(random);
    server.ClearRequests();
    pid_t pid = SpawnSync(args);
    int status = 0;
    bool ended = false;
    bool downloading = test::WaitForProgress([&] {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      return ended || ObjectRequests(server) >= target;
    });
    ASSERT_FALSE(ended) << "the run ended before it was killed, exit status " << status;
    ::kill(pid, SIGKILL);
    WaitForExit(pid);
    ASSERT_TRUE(downloading) << "the run asked for no object within " << test::kProgressBound.count() << " s";
    ExpectNothingCorrupt(dir.Path(), manifest);
    auto present = std::count_if(files.begin(), files.end(),
                                 [&](const auto& file) { return std::filesystem::exists(dir / file.first); });
    if (present > 0 && present < static_cast<long>(files.size())) ++midway;
  }
  EXPECT_GT(midway, 0) << "no kill landed during the downloads";
  EXPECT_EQ(WaitForExit(SpawnSync(args)), 0);
  auto state = InstallState::Read(dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, "3.0.0");
  EXPECT_EQ(state->Files.size(), files.size());
  for (const auto& [path, content] : files) EXPECT_EQ(test::ReadFile(dir / path), content) << path;
}

}  // namespace
}  // namespace vellmar
