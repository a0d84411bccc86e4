/*
 * Tests the check that refuses paths over the classic Windows length limit unless they carry the
 * extended prefix. The VELLMAR_STRICT_LONG_PATHS variable turns it on, and each test sets or
 * clears it for its own duration. The last test runs the platform's file calls on a deep path with
 * the check on, so a call that skipped the extended form would be refused.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_system.h"
#include "platform/long_path.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

// Wine takes any length; these show the checkpoint refusing what Windows refuses when long paths are
// not enabled for the machine.
TEST(StrictLongPaths, TheCheckpointRefusesALongPathWithoutTheExtendedForm) {
  test::ScopedVariable strict("VELLMAR_STRICT_LONG_PATHS", "1");
  // 3 + 300 + 9 = 312 characters, well over the limit of 260.
  const std::wstring plain = L"C:\\" + std::wstring(300, L'x') + L"\\file.bin";
  try {
    platform::CheckClassicLimit(plain, fs::path(plain));
    FAIL() << "a 300-character path without the extended form passed";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code().value(), ERROR_FILENAME_EXCED_RANGE);
  }
  // 3 + 245 = 248 characters: below 260, but already too long for Windows to create a folder with
  // that name.
  EXPECT_THROW(platform::CheckClassicLimit(std::wstring(L"C:\\") + std::wstring(245, L'x'), fs::path()),
               fs::filesystem_error);
  EXPECT_NO_THROW(platform::CheckClassicLimit(L"\\\\?\\" + plain, fs::path(plain)));
  EXPECT_NO_THROW(platform::CheckClassicLimit(L"C:\\short\\file.bin", fs::path()));
  EXPECT_NO_THROW(platform::ExtendedLengthPath(fs::path(plain)));
}

TEST(StrictLongPaths, OffUnlessAsked) {
  test::ScopedVariable relaxed("VELLMAR_STRICT_LONG_PATHS", std::nullopt);
  const std::wstring plain = L"C:\\" + std::wstring(300, L'x');
  EXPECT_NO_THROW(platform::CheckClassicLimit(plain, fs::path(plain)));
}

TEST(StrictLongPaths, PlatformFileCallsPassTheCheckpointAtAnyLength) {
  test::ScopedVariable strict("VELLMAR_STRICT_LONG_PATHS", "1");
  test::TempDir dir;
  test::WriteFile(dir / "short.bin", "content");
  fs::path folder = fs::absolute(dir.Path());
  while (folder.wstring().size() < 300) folder /= std::wstring(40, L'y');
  const fs::path file = folder / L"file.bin";
  ASSERT_TRUE(platform::CreateDirectories(folder));
  platform::CopyFileReplacing(dir / "short.bin", file);
  std::error_code error;
  EXPECT_TRUE(platform::IsRegularFile(file, error)) << error.message();
  // The copied "content" is seven bytes long.
  EXPECT_EQ(platform::FileSize(file, error), 7u);
  platform::ResizeFile(file, 3, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(platform::FileLength(file), 3);
  EXPECT_FALSE(platform::IsEmptyDirectory(folder, error));
  EXPECT_TRUE(platform::Remove(file));
  // Starts at the topmost of the added folders. How many there are depends on the length of the
  // temporary folder's path, so only a minimum is checked.
  EXPECT_GE(platform::RemoveAll(dir / std::string(40, 'y'), error), 1u);
  EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace vellmar
