#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/read_only_file.h"
#include "support/temp_dir.h"

namespace vellmar::platform {
namespace {

using namespace std::chrono;

// A publisher renames a new pointer over the one being served: the open file still answers for what
// it opened, and the next open sees the new file.
TEST(ReadOnlyFile, ReportsTheOpenedFileEvenAfterAnotherIsRenamedOverIt) {
  test::TempDir dir;
  const system_clock::time_point written = sys_days(2025y / January / 2) + 3h + 4min + 5s + 123456700ns;
  test::WriteFile(dir / "current.json", "0123456789");
  std::filesystem::last_write_time(dir / "current.json", file_clock::from_sys(written));
  std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(dir / "current.json");
  ASSERT_TRUE(file);

  test::WriteFile(dir / "current.json.tmp", "new, longer content");
  std::filesystem::rename(dir / "current.json.tmp", dir / "current.json");

  EXPECT_EQ(file->Status(), (ReadOnlyFile::Stamp{10, written}));
  std::string buffer(4, '\0');
  EXPECT_EQ(file->ReadAt(3, buffer), 4u);
  EXPECT_EQ(buffer, "3456");
  EXPECT_EQ(ReadOnlyFile::Open(dir / "current.json")->Status()->Size, 19u);
}

}  // namespace
}  // namespace vellmar::platform
