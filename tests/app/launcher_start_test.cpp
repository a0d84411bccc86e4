/*
 * Starts a copy of the launcher, waits for it to end by itself and compares its start line on the
 * output and in logs/launcher.log. StartCopy yields status and output, LastLine picks the line,
 * and ExpectedMessage builds the text both must carry. The version rule behind that text has a
 * test of its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "program.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

struct ProcessRun {
  // Stays -1 unless the process ended by a normal exit, so a crash cannot pass for status 0.
  int status = -1;
  std::string output;
};

/// Copies the launcher alone into `folder` and starts it there with a private home folder.
ProcessRun StartCopy(const std::filesystem::path& folder, const std::filesystem::path& home, const std::string& args) {
  std::filesystem::copy_file(VELLMAR_LAUNCHER_EXE, folder / "vellmar-launcher",
                             std::filesystem::copy_options::overwrite_existing);
  std::string command = "cd / && env -u XDG_DATA_HOME HOME='" + home.string() + "' '" +
                        (folder / "vellmar-launcher").string() + "' " + args + " 2>&1";
  ProcessRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  // Reads until the pipe closes, before pclose: a launcher facing a full pipe would block and
  // never end.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Trailing newlines are cut first: "a\nb\n\n" gives "b". Without any newline the search yields
// npos, and npos + 1 is 0, so the whole text is returned.
std::string LastLine(const std::string& text) {
  std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
  return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

const char* kArgs = "--size=800x600 --password=abc --lang=eng --autoplay=1";

std::string ExpectedMessage(const std::filesystem::path& folder, const std::string& config) {
  // The password's value must appear as ***, while the other arguments appear as given.
  return "[launcher] início " + Program::InformationalVersion() +
         " (args: --size=800x600 --password=*** --lang=eng --autoplay=1); raiz " + folder.string() +
         " (fora do Setup); config " + config + "; idioma eng";
}

TEST(LauncherStart, WritesTheStartLineToTheLogAndStandardOutput) {
  test::TempDir folder, home;
  ProcessRun run = StartCopy(folder.Path(), home.Path(), kArgs);
  EXPECT_EQ(run.status, 0) << run.output;
  std::string message = ExpectedMessage(folder.Path(), "embutida");
  EXPECT_EQ(LastLine(run.output), message);
  std::string line = LastLine(test::ReadFile(folder / "logs" / "launcher.log"));
  // Guards the substr calls below, which throw when they start past the end. The stamp takes 24
  // characters: 10 for the date, a space, 8 for the time, a dot, 3 digits and a space.
  ASSERT_GT(line.size(), 26u);
  EXPECT_THAT(line.substr(0, 24), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{3} "));
  EXPECT_THAT(line.substr(24), testing::MatchesRegex("\\[[0-9]+\\] .*"));
  EXPECT_TRUE(line.ends_with("] " + message)) << line;
  // Nothing outside the folder: the private home stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New folders per case, so a log or configuration from one case cannot satisfy the next.
    test::TempDir folder, home;
    test::WriteFile(folder / "launcher.local.json", c.local);
    ProcessRun run = StartCopy(folder.Path(), home.Path(), kArgs);
    EXPECT_EQ(run.status, 0);
    std::string config = c.used ? (folder / "launcher.local.json").string() : "embutida";
    // Only the end is compared, because the time and the number in brackets vary.
    EXPECT_TRUE(LastLine(test::ReadFile(folder / "logs" / "launcher.log")).ends_with(ExpectedMessage(folder.Path(), config)));
  }
}

TEST(Program, InformationalVersionDropsBuildMetadata) {
  // The part from "+" on is dropped, a "-beta.1" suffix stays, and an empty version becomes
  // "0.0.0".
  EXPECT_EQ(Program::InformationalVersion("1.2.3+abc.def"), "1.2.3");
  EXPECT_EQ(Program::InformationalVersion("1.2.3-beta.1"), "1.2.3-beta.1");
  EXPECT_EQ(Program::InformationalVersion(""), "0.0.0");
}

}  // namespace
}  // namespace vellmar
