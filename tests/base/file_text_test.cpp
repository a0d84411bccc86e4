/*
 * Checks that a file is read back whole whatever its length, and that a path without a readable
 * file gives an empty optional.
 */
#include "base/file_text.h"

#include <gtest/gtest.h>

#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(ReadWholeFile, ReadsEveryByteOfFilesOfAnyLength) {
  test::TempDir dir;
  // Size 0 matters: an empty file must give an empty string, not the empty optional that means
  // failure.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16384}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    const std::string content = test::Content(size, 7);
    test::WriteFile(dir / "file.bin", content);
    std::optional<std::string> read = ReadWholeFile(dir / "file.bin");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, content);
  }
}

TEST(ReadWholeFile, GivesNothingForAMissingFileOrAFolder) {
  test::TempDir dir;
  EXPECT_FALSE(ReadWholeFile(dir / "missing.txt"));
  EXPECT_FALSE(ReadWholeFile(dir.Path()));
}

}  // namespace
}  // namespace vellmar
