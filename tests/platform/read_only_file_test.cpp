/*
 * Tests opening a file for reading at given offsets, along with the size and write time it
 * reports.
 */
#include "platform/read_only_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vellmar::platform {
namespace {

using namespace std::chrono;

// Whole seconds: the Windows runtime's std::filesystem sets write times to the second.
void SetWritten(const std::filesystem::path& file, system_clock::time_point time) {
  std::filesystem::last_write_time(file, file_clock::from_sys(time));
}

TEST(ReadOnlyFile, ReadsAtOffsetsAndReportsItsSizeAndWriteTime) {
  test::TempDir dir;
  const system_clock::time_point written = sys_days(2025y / January / 2) + 3h + 4min + 5s;
  test::WriteFile(dir / "current.json", "0123456789");
  SetWritten(dir / "current.json", written);
  std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(dir / "current.json");
  ASSERT_TRUE(file);

  EXPECT_EQ(file->Status(), (ReadOnlyFile::Stamp{10, written}));
  std::string buffer(4, '\0');
  // The buffer's size sets how much is asked for: offset 3 yields four bytes, while offset 8 of 10
  // has only two left.
  EXPECT_EQ(file->ReadAt(3, buffer), 4u);
  EXPECT_EQ(buffer, "3456");
  EXPECT_EQ(file->ReadAt(8, buffer), 2u);
  EXPECT_EQ(buffer.substr(0, 2), "89");
  // Reading right at the end returns 0 rather than failing, so a reader can loop until then.
  EXPECT_EQ(file->ReadAt(10, buffer), 0u);
  EXPECT_FALSE(ReadOnlyFile::Open(dir / "missing.json"));
}

}  // namespace
}  // namespace vellmar::platform
