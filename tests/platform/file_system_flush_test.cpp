#include <gtest/gtest.h>

#include "platform/file_system_flush.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

// Whether the whole volume can be flushed depends on rights and the file system; either answer is
// fine, but a refusal must not read as a failed write.
TEST(FileSystemFlush, AnswersWithoutRaisingOnAnOrdinaryFolder) {
  test::TempDir dir;
  test::WriteFile(dir / "file.bin", "bytes");
  EXPECT_NO_THROW(platform::FlushFileSystem(dir.Path()));
  EXPECT_NO_THROW(platform::FlushFileSystem(dir / "file.bin"));
}

}  // namespace
}  // namespace vellmar
