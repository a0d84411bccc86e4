/*
 * Tests how a started process reports being killed, and how a missing program is reported. The
 * first uses a real helper program that runs until it is killed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/error_message.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

// The fake game stays alive while "<program>.hold" exists.
platform::Process StartHeldGame(const test::TempDir& dir) {
  // Works on a copy, so the hold file lies beside it in the temporary folder.
  fs::path program = dir.Path() / fs::path(VELLMAR_FAKE_GAME_EXE).filename();
  fs::copy_file(VELLMAR_FAKE_GAME_EXE, program);
  fs::path hold = program;
  // Appends to the file name without a separator. The file must exist before the start, or the
  // program could end at once.
  test::WriteFile(hold += ".hold", "");
  return platform::StartProcess({program, {}, dir.Path(), {}});
}

TEST(Process, KilledReadsAsEndedBySignal) {
  test::TempDir dir;
  platform::Process process = StartHeldGame(dir);
  EXPECT_FALSE(process.WaitFor(std::chrono::milliseconds(50)));
  process.Kill();
  EXPECT_EQ(process.Wait(), -1);
}

// A missing working folder could fail the start by itself; the error must still be NotFound and
// name the program.
TEST(Process, MissingProgramIsNotFoundEvenInAMissingFolder) {
  test::TempDir dir;
  struct Case {
    const char* name;
    fs::path program;
    fs::path workingDir;
  };
  const Case cases[] = {
      {"in an existing folder", dir / "absent.exe", dir.Path()},
      {"in a missing folder", dir / "missing" / "absent.exe", dir / "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = test::ErrorMessage(ErrorKind::NotFound, [&] {
      platform::StartProcess({c.program, {}, c.workingDir, {}});
    });
    EXPECT_THAT(message, testing::HasSubstr("absent.exe"));
  }
}

}  // namespace
}  // namespace vellmar
