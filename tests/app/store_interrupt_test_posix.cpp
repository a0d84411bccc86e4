/*
 * Runs the store program as a child process and checks what is left on disk when a run is cut
 * short or refused. Signals are sent only after polling has seen the child reach the wanted point,
 * so the tests do not depend on a fixed delay. The first test interrupts a sync and resumes it,
 * the second kills a publish and lets the next one clean up, and the third holds the store's lock
 * while a publish tries to start.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/install_state.h"
#include "platform/lock_file.h"
#include "support/progress_wait.h"
#include "support/run_command.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vellmar {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

/// Starts vellmar-store with `args`, standard error into `errors`; returns the process number.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& errors) {
  // posix_spawn takes an array of char pointers ended by a null. The pointers lead into exe and
  // args, which both live until the call returns.
  std::vector<char*> argv;
  std::string exe = VELLMAR_STORE_EXE;
  argv.push_back(exe.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is standard error. O_TRUNC empties the file first, so after a second run it holds
  // that run's messages alone.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Returns the exit status, or the negated signal number when a signal ended the process. A child
// that exits by itself with 130 can thus be told from one that SIGINT killed, which would give -2.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(StoreInterrupt, CtrlCSavesTheStateExitsInterruptedAndTheSameCommandResumes) {
  test::Files files;
  // Size and seed both change with i, giving lengths from 3000 to 3007.
  for (int i = 0; i < 8; ++i) files["small/f" + std::to_string(i)] = test::Content(3000 + i, i);
  files["big.bin"] = test::Content(2'000'000, 99);
  test::StoreServer server({}, test::Scheme::Http);
  AssetManifest manifest = test::PutStore(server, "/store/", "main", "2.0.0", files);
  std::string big = "/store/" + AssetChannel::ObjectKey(manifest.Files().At("big.bin").Sha256.Hex());
  // The stall comes after 100,000 of the 2,000,000 bytes, which keeps the big file unfinished
  // while the signal is sent.
  server.AddFault({.Path = big, .StallAfter = 100'000});
  test::TempDir work;
  std::filesystem::path dir = work / "D";
  std::vector<std::string> args = {
      "sync", server.BaseUrl() + "store/", dir.string(), "--channel", "main", "--rate", "0", "--retries", "0"};

  pid_t pid = Spawn(args, work / "errors.txt");
  // Both conditions are needed before the signal: the eight small files are in place, which the
  // state is checked for later, and the big one has been asked for, so the interrupt lands during
  // its download.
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
  // The interrupted run records the files it finished but no version, since the folder does not
  // hold the whole of 2.0.0 yet.
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 8u);
  EXPECT_FALSE(state->Files.contains("big.bin"));

  // Without the fault the same arguments can run to the end.
  server.ClearFaults();
  server.ClearRequests();
  EXPECT_EQ(Wait(Spawn(args, work / "errors.txt")), 0) << test::ReadFile(work / "errors.txt");
  // Of the nine files only big.bin is left to fetch, which shows that the eight recorded ones were
  // not downloaded again.
  EXPECT_THAT(test::ReadFile(work / "errors.txt"), HasSubstr("1 para baixar"));
  EXPECT_EQ(InstallState::Read(dir)->Version, "2.0.0");
}

/// The files below `root` whose names carry a temporary mark, sorted.
std::vector<fs::path> Temporaries(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code error;
  // The error_code forms keep the walk from throwing when the root does not exist yet or when the
  // running publisher removes something under it. The walk then ends early, and a polling caller
  // simply looks again.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().find(".tmp-") != std::string::npos) found.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes two lists comparable with ==.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(StoreInterrupt, TheNextPublishSweepsTheTemporariesOfAKilledOneAndOnlyThose) {
  test::TempDir work;
  const fs::path source = work / "source";
  const fs::path store = work / "store";
  test::WriteFile(source / "small.txt", "x");
  { std::ofstream create(source / "big.bin"); }
  // Extends the empty file to 268,435,456 bytes without writing them here. The size gives the
  // polling below time to catch the copy halfway.
  fs::resize_file(source / "big.bin", std::uintmax_t{256} << 20);
  // The same publish is spelled twice, as a list for Spawn and as a quoted line for RunCommand;
  // change both together.
  const std::vector<std::string> args = {"publish",   source.string(), store.string(), "--version", "1.0.0",
                                         "--channel", "main",          "--delta-min",  "0"};
  const std::string command = test::Quote(VELLMAR_STORE_EXE) + " publish " + test::Quote(source) + " " +
                              test::Quote(store) + " --version 1.0.0 --channel main --delta-min 0";

  // Killed while it copies the large object: the copy's temporary stays behind.
  pid_t pid = Spawn(args, work / "errors.txt");
  bool copying = test::WaitForProgress([&] {
    for (const fs::path& temp : Temporaries(store / "objects")) {
      std::error_code error;
      // On failure file_size returns the largest value of its type, which would pass the
      // comparison, so the error has to be checked as well.
      if (fs::file_size(temp, error) >= (1u << 20) && !error) return true;
    }
    return false;
  });
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be handled, so the child had no chance to clean up. Waiting for its end before
  // listing the store makes sure that it adds nothing more.
  Wait(pid);
  ASSERT_TRUE(copying) << test::ReadFile(work / "errors.txt");
  std::vector<fs::path> ours = Temporaries(store);
  ASSERT_FALSE(ours.empty());

  // The publisher's own temporaries go, whatever their age, and only those.
  const std::string sha(64, 'a');
  // Each is the name of a pointer or manifest followed by .tmp- and eight hexadecimal digits.
  for (const char* name : {"channels/main.json.tmp-0badc0de", "current.json.tmp-00000001",
                           "manifests/main/1.0.0.json.tmp-0000abcd", "manifests/2.0.json.tmp-12345678"}) {
    ours.push_back(store / name);
  }
  // The folder aa matches the first two digits of the hash, as it does for a real object.
  ours.push_back(store / "objects" / "aa" / (sha + ".blocks.tmp-abcdef01"));
  ours.push_back(store / "objects" / "staged.tmp-89abcdef");
  // Near misses that must survive: names that are no hash, a hash in the wrong folder ab, seven
  // digits in place of eight, a channel with a capital letter, and JSON files in the store's root
  // other than current.json.
  std::vector<fs::path> others = {store / "objects" / "aa" / "notes.tmp-12345678",
                                  store / "objects" / "notes.tmp-12345678",
                                  store / "objects" / "ab" / (sha + ".tmp-12345678"),
                                  store / "objects" / "aa" / (sha + ".tmp-1234567"),
                                  store / "channels" / "Main.json.tmp-12345678",
                                  store / "other.json.tmp-12345678",
                                  store / "releases.json.tmp-12345678"};
  for (const fs::path& file : ours) {
    // What the killed run left already exists and keeps its content; just the invented names are
    // written.
    if (!fs::exists(file)) test::WriteFile(file, "partial");
  }
  for (const fs::path& file : others) test::WriteFile(file, "not the publisher's");

  test::CommandRun swept = test::RunCommand(command);
  ASSERT_EQ(swept.Status, 0) << swept.Output;
  // The count covers the killed run's leftovers and the invented names together, so a missed file
  // or one too many changes it.
  EXPECT_THAT(swept.Output, HasSubstr(std::to_string(ours.size()) + " abandoned temporary files removed"));
  std::sort(others.begin(), others.end());
  EXPECT_EQ(Temporaries(store), others);
  // The large object must now stand complete under its final name.
  EXPECT_EQ(fs::file_size(store / AssetChannel::ObjectKey(Sha256::HashFile(source / "big.bin").Sha256)),
            std::uintmax_t{256} << 20);
  EXPECT_FALSE(fs::exists(store / ".publish.lock"));
}

TEST(StoreInterrupt, APublishIsRefusedWhileAnotherHoldsTheStoreAndTouchesNothing) {
  test::TempDir work;
  const fs::path store = work / "store";
  test::WriteFile(work / "source" / "a.txt", "a");
  // This name fits the pattern that a publish sweeps. Its survival shows that the refusal comes
  // before the sweep.
  const std::string temp = "objects/aa/" + std::string(64, 'a') + ".tmp-12345678";
  test::WriteFile(store / temp, "another publish's copy");
  // The lock stays with this variable until the test ends, so it is held during the whole command
  // below.
  std::optional<platform::LockFile> other = platform::LockFile::TryAcquire(store / ".publish.lock");
  ASSERT_TRUE(other.has_value());

  test::CommandRun refused =
      test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " publish " + test::Quote(work / "source") + " " +
                       test::Quote(store) + " --version 1.0.0 --channel main");
  EXPECT_EQ(refused.Status, 2) << refused.Output;
  EXPECT_THAT(refused.Output, HasSubstr("outra publicação escreve neste store agora"));
  EXPECT_TRUE(fs::exists(store / temp));
  EXPECT_FALSE(fs::exists(store / "channels" / "main.json"));
}

}  // namespace
}  // namespace vellmar
