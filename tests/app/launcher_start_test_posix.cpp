/*
 * Starts the launcher as a child process without a display, waits until its log reports the first
 * frame, and closes it with a signal. The tests then read the first line of output and log, since
 * more lines follow it while the window comes up. StartCopy does the process work; the tests
 * differ in arguments and in the local configuration they place beside the launcher.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program.h"
#include "support/progress_wait.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

struct ProcessRun {
  // Stays -1 for a run that showed no window in time or was ended by a signal of its own.
  int status = -1;
  std::string output;
};

/// Copies the launcher alone into `folder`, starts it there (offscreen, with a private home
/// folder) and, once its window has shown its first frame (the start-up lines are all written by
/// then), closes it; the window would otherwise stay.
ProcessRun StartCopy(const std::filesystem::path& folder, const std::filesystem::path& home, const std::string& args) {
  std::filesystem::copy_file(VELLMAR_LAUNCHER_EXE, folder / "vellmar-launcher",
                             std::filesystem::copy_options::overwrite_existing);
  // Beside the home folder, not in it, because a test requires the home to stay empty; the home's
  // name keeps the file apart from other runs.
  std::filesystem::path output = home.parent_path() / (home.filename().string() + ".out");
  // With `exec` the shell becomes env, and env becomes the launcher, so the forked pid is the
  // launcher's own and SIGTERM reaches it instead of a shell in between.
  std::string command = "cd / && exec env -u XDG_DATA_HOME QT_QPA_PLATFORM=offscreen HOME='" + home.string() + "' '" +
                        (folder / "vellmar-launcher").string() + "' " + args + " > '" + output.string() +
                        "' 2>/dev/null";
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell could not be started. _exit skips the exit handlers and buffers
    // copied from the test process, which a plain exit would run a second time.
    _exit(127);
  }
  std::filesystem::path log = folder / "logs" / "launcher.log";
  ProcessRun run;
  int status = 0;
  bool ended = false;
  bool shown = test::WaitForProgress([&] {
    // WNOHANG returns 0 while the child runs and its pid once it has ended. That call also
    // collects the child, so `ended` must prevent a second wait or a kill on a pid that may be
    // reused.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    return ended || test::ReadFile(log).find("] [launcher] primeira tela em ") != std::string::npos;
  });
  EXPECT_TRUE(shown) << "no first frame within " << test::kProgressBound.count() << " s";
  // Still running means the window is up; then it is closed from outside.
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    // The signal's own status is ignored: being closed after the first frame counts as success,
    // and running without one as failure.
    run.status = shown ? 0 : -1;
  } else {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Read only after the child is gone, so the file is complete.
  run.output = test::ReadFile(output);
  std::filesystem::remove(output);
  return run;
}

// Without a newline, find gives npos and the whole text is returned.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

const char* kArgs = "--size=800x600 --password=abc --lang=eng --autoplay=1";

std::string ExpectedMessage(const std::filesystem::path& folder, const std::string& config) {
  return "[launcher] início " + Program::InformationalVersion() +
         " (args: --size=800x600 --password=*** --lang=eng --autoplay=1); raiz " + folder.string() +
         " (fora do Setup); config " + config + "; idioma eng";
}

TEST(LauncherStart, WritesTheStartLineToTheLogAndStandardOutput) {
  test::TempDir folder, home;
  ProcessRun run = StartCopy(folder.Path(), home.Path(), kArgs);
  // 0 means either a closed window or an early normal exit with status 0.
  EXPECT_EQ(run.status, 0) << run.output;
  std::string message = ExpectedMessage(folder.Path(), "embutida");
  EXPECT_EQ(FirstLine(run.output), message);
  std::string line = FirstLine(test::ReadFile(folder / "logs" / "launcher.log"));
  ASSERT_GT(line.size(), 26u);
  EXPECT_THAT(line.substr(0, 24), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{3} "));
  EXPECT_THAT(line.substr(24), testing::MatchesRegex("\\[[0-9]+\\] .*"));
  EXPECT_TRUE(line.ends_with("] " + message)) << line;
  // Nothing outside the folder: the private home stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

TEST(LauncherStart, ToolkitOptionsAmongTheArgumentsDoNotReachTheToolkit) {
  test::TempDir folder, home;
  // Qt itself understands both options, and "bogus" names no platform, so a toolkit that received
  // it could not bring up a window. Status 0 together with the logged arguments shows that they
  // were only recorded.
  ProcessRun run = StartCopy(folder.Path(), home.Path(), "-platform bogus -reverse");
  EXPECT_EQ(run.status, 0) << "the window is up";
  EXPECT_THAT(FirstLine(test::ReadFile(folder / "logs" / "launcher.log")),
              testing::HasSubstr("(args: -platform bogus -reverse); raiz "));
}

TEST(LauncherStart, NamesAUsableLocalConfigurationOnly) {
  struct Case {
    const char* name;
    const char* local;
    bool used;
  } cases[] = {
      {"valid", R"({"patchConcurrency": 8})", true},
      {"malformed", "{", false},
      {"array", "[]", false},
      {"empty", "", false},
  };
  // For "malformed", "array" and "empty" the start line must name "embutida" and the note must
  // appear; for "valid" it names the file's path and there is no note.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder, home;
    test::WriteFile(folder / "launcher.local.json", c.local);
    ProcessRun run = StartCopy(folder.Path(), home.Path(), kArgs);
    EXPECT_EQ(run.status, 0);
    std::string config = c.used ? (folder / "launcher.local.json").string() : "embutida";
    std::string log = test::ReadFile(folder / "logs" / "launcher.log");
    EXPECT_TRUE(FirstLine(log).ends_with(ExpectedMessage(folder.Path(), config)));
    // A file that is there but unusable is named once (other threads' lines may come before it).
    std::string note = "] [launcher] config local " + (folder / "launcher.local.json").string() + " ignorada: ";
    EXPECT_EQ(log.find(note) != std::string::npos, !c.used) << log;
    // The first and last match coincide for exactly one note, and also for none, where both are
    // npos; the check above tells these two apart.
    EXPECT_EQ(log.find(note) == log.rfind(note), true) << "one line";
  }
}

TEST(Program, InformationalVersionDropsBuildMetadata) {
  EXPECT_EQ(Program::InformationalVersion("1.2.3+abc.def"), "1.2.3");
  EXPECT_EQ(Program::InformationalVersion("1.2.3-beta.1"), "1.2.3-beta.1");
  EXPECT_EQ(Program::InformationalVersion(""), "0.0.0");
}

}  // namespace
}  // namespace vellmar
