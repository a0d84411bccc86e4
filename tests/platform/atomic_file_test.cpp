#include "platform/atomic_file.h"

#include <gtest/gtest.h>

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
