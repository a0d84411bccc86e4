/*
 * Checks how both clients are started and how running games are found, using real child processes.
 * PlaceGame copies a small fake game to the path a real client would have, and that program writes
 * its arguments, folder, environment and open descriptors to a .record file beside itself. A .hold
 * file beside it keeps it running until the test removes the file. A test therefore waits for the
 * process before reading the record, and creates the hold file before the start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "base/error.h"
#include "base/paths.h"
#include "games/game_processes.h"
#include "games/game_start.h"
#include "platform/system_info.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. It has to stand outside the namespace, or it would
// name a different variable.
extern char** environ;

namespace vellmar {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::Not;

TEST(GameStartInfo, DescribesEachClient) {
  // The fixed arguments come first and the caller's follow, in their order.
  auto modern = GameStart::ModernStartInfo("/L/games/modern/VellmarOnline.exe", {"-x"});
  EXPECT_EQ(modern.Program, fs::path("/L/games/modern/VellmarOnline.exe"));
  EXPECT_EQ(modern.Arguments, (std::vector<std::string>{"++", "--no-launcher", "/LauncherStart", "-x"}));
  EXPECT_EQ(modern.WorkingDir, fs::absolute("/L/games/modern"));
  EXPECT_TRUE(modern.Environment.empty());

  auto classic = GameStart::ClassicStartInfo("/L/games/classic/main.exe");
  EXPECT_EQ(classic.Arguments, (std::vector<std::string>{"/LauncherStart"}));
  EXPECT_EQ(classic.WorkingDir, fs::absolute("/L/games/classic"));
  // On Windows this variable makes a program start with the caller's rights instead of asking for
  // elevation.
  EXPECT_EQ(classic.Environment,
            (std::vector<std::pair<std::string, std::string>>{{"__COMPAT_LAYER", "RunAsInvoker"}}));
}

// The paths are rooted; on Windows they land on the current drive.
TEST(GameStartInfo, WorkingDirLeavesAppBundles) {
  // The outermost folder ending in .app decides, and the game runs beside it:
  // /G/A.app/B.app/Contents/x gives /G. The ending must match exactly, so neither .apps nor .APP
  // counts as a bundle.
  struct Case {
    const char* exe;
    const char* dir;
  } cases[] = {
      {"/L/games/modern/VellmarOnline.exe", "/L/games/modern"},
      {"/G/Games/Vellmar.app/Contents/MacOS/VellmarOnline", "/G/Games"},
      {"/G/A.app/B.app/Contents/x", "/G"},
      {"/G/Vellmar.apps/x", "/G/Vellmar.apps"},
      {"/G/Vellmar.APP/Contents/x", "/G/Vellmar.APP/Contents"},
      {"/G/Vellmar.app", "/G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(GameStart::WorkingDirOf(c.exe), fs::absolute(c.dir));
  }
  EXPECT_EQ(GameStart::WorkingDirOf("rel/game.exe"), fs::absolute("rel"));
}

struct Record {
  std::vector<std::string> Args;
  std::string Cwd;
  std::vector<std::string> Env;
  std::vector<std::string> Fds;
};

// Call this only after the process has ended, since the record is the game's own output. The
// environment is sorted because its order carries no meaning and would make comparisons fail.
Record ReadRecord(const fs::path& exe) {
  Record record;
  std::istringstream lines(test::ReadFile(exe.string() + ".record"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("arg:")) record.Args.push_back(line.substr(4));
    if (line.starts_with("cwd:")) record.Cwd = line.substr(4);
    if (line.starts_with("env:")) record.Env.push_back(line.substr(4));
    if (line.starts_with("fd:")) record.Fds.push_back(line.substr(3));
  }
  std::sort(record.Env.begin(), record.Env.end());
  return record;
}

std::vector<std::string> OwnEnvironmentWith(std::vector<std::string> extra) {
  // environ ends with a null pointer. The result is sorted the same way as Record::Env so that the
  // two can be compared directly.
  for (char** entry = environ; *entry; ++entry) extra.emplace_back(*entry);
  std::sort(extra.begin(), extra.end());
  return extra;
}

/// A fake game copied to `path` without its execute bits, as a download leaves it.
fs::path PlaceGame(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(VELLMAR_FAKE_GAME_EXE, path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The canonical path is needed because a temporary folder may lie behind a symbolic link, while
  // the system reports a process's folder and image by their real paths.
  return fs::canonical(path);
}

class GameStartRun : public testing::Test {
 protected:
  test::TempDir m_dir;
};

TEST_F(GameStartRun, ModernClientGetsItsArgumentsFolderAndEnvironment) {
  fs::path exe = PlaceGame(m_dir / "games" / "modern" / "VellmarOnline.exe");
  platform::Process process = GameStart::Start(exe, {"-x", "two words"});
  EXPECT_EQ(process.Wait(), 0);
  Record record = ReadRecord(exe);
  EXPECT_EQ(record.Args, (std::vector<std::string>{"++", "--no-launcher", "/LauncherStart", "-x", "two words"}));
  EXPECT_EQ(record.Cwd, exe.parent_path().string());
  EXPECT_EQ(record.Env, OwnEnvironmentWith({}));
  // The file was placed without execute bits, so the start itself must have added them.
  EXPECT_TRUE((fs::status(exe).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(GameStartRun, GamesInheritNoDescriptorOfTheLauncher) {
  fs::path exe = PlaceGame(m_dir / "games" / "modern" / "VellmarOnline.exe");
  test::WriteFile(m_dir / "open.txt", "x");
  int leaked = ::open(PathToUtf8(m_dir / "open.txt").c_str(), O_RDONLY);  // deliberately without O_CLOEXEC
  // Descriptors 0 to 2 are the standard streams, which a child may well share, so the test needs a
  // higher one.
  ASSERT_GE(leaked, 3);
  platform::Process process = GameStart::Start(exe);
  EXPECT_EQ(process.Wait(), 0);
  ::close(leaked);
  std::vector<std::string> files = ReadRecord(exe).Fds;
  if (files.empty()) GTEST_SKIP() << "the system lists no descriptors of a process";
  // Proves that the list really shows the child's open files; otherwise the check for the absent
  // one would pass on a useless list.
  EXPECT_THAT(files, Contains(exe.string() + ".record.tmp")) << "descriptors are listed";
  EXPECT_THAT(files, Not(Contains(fs::canonical(m_dir / "open.txt").string())));
}

TEST_F(GameStartRun, ClassicClientRunsAsInvoker) {
  fs::path exe = PlaceGame(m_dir / "games" / "classic" / "main.exe");
  platform::Process process = GameStart::StartClassic(exe);
  EXPECT_EQ(process.Wait(), 0);
  Record record = ReadRecord(exe);
  EXPECT_EQ(record.Args, std::vector<std::string>{"/LauncherStart"});
  EXPECT_EQ(record.Cwd, exe.parent_path().string());
  EXPECT_EQ(record.Env, OwnEnvironmentWith({"__COMPAT_LAYER=RunAsInvoker"}));
}

TEST_F(GameStartRun, StartFailuresPropagate) {
  try {
    GameStart::Start(m_dir / "missing" / "VellmarOnline.exe");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::NotFound);
    EXPECT_THAT(error.what(), testing::HasSubstr("VellmarOnline.exe"));
  }
  // The file exists but cannot be run, which must raise an error as well instead of returning a
  // process.
  test::WriteFile(m_dir / "classic" / "main.exe", "not a program");
  EXPECT_THROW(GameStart::StartClassic(m_dir / "classic" / "main.exe"), Error);
}

TEST_F(GameStartRun, RunningInFindsGamesBelowTheFolderOnly) {
  fs::path inside = PlaceGame(m_dir / "games" / "classic" / "main.exe");
  // games2 begins with the same letters as games, so a plain text prefix comparison would wrongly
  // include it.
  fs::path sibling = PlaceGame(m_dir / "games2" / "classic" / "main.exe");
  test::WriteFile(inside.string() + ".hold", "");
  test::WriteFile(sibling.string() + ".hold", "");
  platform::Process a = GameStart::StartClassic(inside);
  platform::Process b = GameStart::StartClassic(sibling);
  RunningGame expected{inside, a.Id()};
  RunningGame other{sibling, b.Id()};
  fs::path games = fs::canonical(m_dir / "games");
  // The folder must match with or without a trailing separator, in another letter case, and from
  // any level above the game. These are EXPECT checks, so a failure still reaches the removal of
  // the hold files and the games can end.
  EXPECT_THAT(GameProcesses::RunningIn(games), Contains(expected));
  EXPECT_THAT(GameProcesses::RunningIn(games), Not(Contains(other)));
  EXPECT_THAT(GameProcesses::RunningIn(games / ""), Contains(expected));
  EXPECT_THAT(GameProcesses::RunningIn(games.parent_path() / "GAMES"), Contains(expected));
  EXPECT_THAT(GameProcesses::RunningIn(games / "classic"), Contains(expected));

  fs::remove(inside.string() + ".hold");
  fs::remove(sibling.string() + ".hold");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_THAT(GameProcesses::RunningIn(games), Not(Contains(expected)));
}

TEST_F(GameStartRun, RunningInNeverListsTheLauncherItself) {
  // The test program plays the launcher here. Searching its own folder is the one case where it
  // could find itself.
  fs::path ownFolder = GameProcesses::ImagePath(platform::ProcessId()).value().parent_path();
  for (const auto& game : GameProcesses::RunningIn(ownFolder)) EXPECT_NE(game.ProcessId, platform::ProcessId());
}

TEST_F(GameStartRun, ModernClientIsFoundByNameIgnoringCase) {
  fs::path exe = PlaceGame(m_dir / "games" / "modern" / "VellmarOnline.exe");
  test::WriteFile(exe.string() + ".hold", "");
  platform::Process process = GameStart::Start(exe);
  EXPECT_THAT(platform::ProcessesNamed("vellmaronline"), Contains(process.Id()));
  EXPECT_TRUE(GameProcesses::ModernRunning());
  // The name is compared without its .exe ending, so a caller who passes the ending finds nothing.
  EXPECT_THAT(platform::ProcessesNamed("VellmarOnline.exe"), Not(Contains(process.Id())));
  fs::remove(exe.string() + ".hold");
  EXPECT_EQ(process.Wait(), 0);
}

bool StillListed(int id, std::string_view name) {
  std::vector<int> named = platform::ProcessesNamed(name);
  return std::find(named.begin(), named.end(), id) != named.end();
}

TEST_F(GameStartRun, AGameThatEndedIsNotRunningThoughNobodyWaitedForIt) {
  fs::path exe = PlaceGame(m_dir / "games" / "modern" / "VellmarOnline.exe");
  platform::Process process = GameStart::Start(exe);  // ends at once: there is no hold file
  // The caller keeps the process but never asks about it again, as after the game's window appeared.
  for (int i = 0; i < 1000 && StillListed(process.Id(), "VellmarOnline"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(StillListed(process.Id(), "VellmarOnline"));
  // The exit code must still be available after the listing has dealt with the ended process.
  EXPECT_EQ(process.Wait(), 0);
}

TEST(Process, WaitForAndKill) {
  test::TempDir dir;
  fs::path exe = PlaceGame(dir / "game");
  test::WriteFile(exe.string() + ".hold", "");
  // StartProcess is called directly here, without GameStart, so the test has to set the execute
  // bits itself.
  platform::EnsureExecutable(exe);
  platform::Process process =
      platform::StartProcess({.Program = exe, .Arguments = {}, .WorkingDir = {}, .Environment = {}});
  // The hold file keeps the game alive, so the wait runs out and returns false without ending the
  // process.
  EXPECT_FALSE(process.WaitFor(std::chrono::milliseconds(50)));
  EXPECT_FALSE(process.HasExited());
  process.Kill();
  EXPECT_TRUE(process.WaitFor(std::chrono::seconds(10)));
  // A killed process has no exit code of its own and reports -1.
  EXPECT_EQ(process.Wait(), -1);
}

}  // namespace
}  // namespace vellmar
