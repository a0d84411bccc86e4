#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/error.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  test::TempDir dir;
  test::WriteFile(dir / "state.json", "old");
  AtomicFile::ReplaceWithSuffix(dir / "state.json", "new", ".tmp");
  EXPECT_EQ(test::ReadFile(dir / "state.json"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

// On Windows a reader that opened the target without delete sharing blocks a rename over it until it
// closes the file: the replacement waits for that instead of failing.
TEST(AtomicFile, AReaderHoldingTheTargetForAMomentDoesNotMakeTheReplaceFail) {
  test::TempDir dir;
  test::WriteFile(dir / "state.json", "old");
  auto reader = std::make_unique<std::ifstream>(dir / "state.json", std::ios::binary);
  ASSERT_TRUE(reader->is_open());
  std::jthread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader.reset();
  });
  AtomicFile::ReplaceWithSuffix(dir / "state.json", "new", ".tmp");
  closer.join();
  EXPECT_EQ(test::ReadFile(dir / "state.json"), "new");
}

TEST(AtomicFile, FailureKeepsTheTargetAndRaisesAnIoError) {
  test::TempDir dir;
  test::WriteFile(dir / "state.json", "old");
  // A folder in the way of the rename: the write succeeds, the move cannot.
  std::filesystem::create_directories(dir / "blocked" / "inner");
  try {
    AtomicFile::Replace(dir / "blocked", "new", dir / "blocked.tmp");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Io);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "blocked.tmp"));
  EXPECT_THROW(AtomicFile::Replace(dir / "state.json", "new", dir / "missing" / "x.tmp"), Error);
  EXPECT_EQ(test::ReadFile(dir / "state.json"), "old");
}

}  // namespace
}  // namespace vellmar
