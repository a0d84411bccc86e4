/*
 * Checks the launcher's log file: the masking of password arguments, the stamp on each entry, the
 * handling of a file that cannot be written, and writing from several threads at once. Entries go
 * through LauncherLog into a temp folder, and the file is then read back and compared as text.
 */
#include "config/launcher_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/system_info.h"
#include "support/full_regex.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

// Splits at line feeds, so an entry with a line break inside would count as two; the callers write
// only single-line entries. The final line feed adds no empty line.
std::vector<std::string> LogLines(const std::filesystem::path& path) {
  std::istringstream in(test::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LauncherLog, MasksPasswordValues) {
  struct Case {
    const char* text;
    // The mask runs from the equals sign to the next white space, so a closing parenthesis is
    // swallowed with the value while a tab survives. It is three asterisks even for an empty
    // value, which keeps the length hidden, and the argument name is matched in lower case only.
    const char* masked;
  } cases[] = {
      {"args: --password=abc --lang=eng", "args: --password=*** --lang=eng"},
      {"at the end --password=", "at the end --password=***"},
      {"--password=a --password=b", "--password=*** --password=***"},
      {"--password=a\tb", "--password=***\tb"},
      {"--PASSWORD=abc", "--PASSWORD=abc"},
      {"x--password=abc)", "x--password=***"},
      {"nothing to mask", "nothing to mask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LauncherLog::Mask(c.text), c.masked);
  }
}

TEST(LauncherLog, WritesStampedLinesAndCreatesTheFolder) {
  test::TempDir dir;
  LauncherLog log(dir / "logs" / "launcher.log", false);
  log.Write("[launcher] opções: fechadas sem salvar --password=x");
  log.Write("[update] linha\ncom quebra");
  std::string text = test::ReadFile(dir / "logs" / "launcher.log");
  std::string pid = std::to_string(platform::ProcessId());
  // The pattern must fit the whole file. The stamp is 10 characters of date, a space and 12 of
  // time, hence the .{23} for the second entry, whose inner line break is kept without a stamp of
  // its own.
  EXPECT_THAT(text, test::MatchesFully("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} \\[" + pid +
                                       "\\] \\[launcher\\] opções: fechadas sem salvar --password=\\*\\*\\*\n" +
                                       ".{23} \\[" + pid + "\\] \\[update\\] linha\ncom quebra\n"));
}

TEST(LauncherLog, UnwritableFileDropsLinesWithoutFailing) {
  test::TempDir dir;
  // A folder where the file should be: every append fails.
  std::filesystem::create_directories(dir / "launcher.log");
  LauncherLog log(dir / "launcher.log", false);
  EXPECT_NO_THROW(log.Write("lost"));
  // Frees the path for the same log object: a failed write must not switch it off, and the lost
  // entry is not written later.
  std::filesystem::remove(dir / "launcher.log");
  log.Write("kept");
  auto lines = LogLines(dir / "launcher.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] kept"));
}

TEST(LauncherLog, ConcurrentWritersNeverInterleave) {
  test::TempDir dir;
  LauncherLog log(dir / "launcher.log", false);
  constexpr int kThreads = 8, kLines = 200;
  {
    // The jthread destructors join at the end of this block, so all entries are written before the
    // file is read.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it while the thread runs.
      writers.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) log.Write("writer " + std::to_string(t) + " " + std::string(100, 'x'));
      });
    }
  }
  auto lines = LogLines(dir / "launcher.log");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // 8 threads of 200 entries give 1600 lines. Matching each in full shows up any mixing, while the
  // order among threads is left open.
  for (const auto& line : lines) EXPECT_THAT(line, test::MatchesFully(".* writer [0-7] x{100}"));
}

}  // namespace
}  // namespace vellmar
