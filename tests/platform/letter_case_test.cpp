/*
 * Tests finding out whether a folder's file system ignores letter case, and renaming entries where
 * only the case changes. The results are judged by the names the folder itself lists, because an
 * existence check on a case-insensitive system would accept either spelling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "platform/letter_case.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

#ifdef _WIN32
// The answer expected from the probe in these tests' folders.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(PathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The test folders live where the build does, on a file system that minds case on Linux.
TEST(LetterCaseTest, TheProbeAnswersForEmptyAndFilledFoldersAndLeavesNothingBehind) {
  test::TempDir dir;
  EXPECT_EQ(platform::IgnoresLetterCase(dir.Path()), kWindows);
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
  test::WriteFile(dir / "Only.txt", "x");
  EXPECT_EQ(platform::IgnoresLetterCase(dir.Path()), kWindows);
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Only.txt"}));
  // A folder that doesn't exist can't be probed, yet the call must still give the platform's usual
  // answer.
  EXPECT_EQ(platform::IgnoresLetterCase(dir / "missing"), kWindows);
}

TEST(LetterCaseTest, RenamesAFileAndAFolderToAnotherCaseOfTheirNames) {
  test::TempDir dir;
  test::WriteFile(dir / "Data/Readme.txt", "read me");
  platform::RenameLetterCase(dir / "Data", dir / "data");
  // The folder already has its new name here, so the path starts with "data"; on a system that
  // minds case the old spelling would no longer be found.
  platform::RenameLetterCase(dir / "data/Readme.txt", dir / "data/README.txt");
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"data"}));
  EXPECT_EQ(NamesIn(dir / "data"), (std::vector<std::string>{"README.txt"}));
  EXPECT_EQ(test::ReadFile(dir / "data/README.txt"), "read me");
}

TEST(LetterCaseTest, AMissingEntryIsAnErrorThatChangesNothing) {
  test::TempDir dir;
  test::WriteFile(dir / "kept.txt", "x");
  EXPECT_THROW(platform::RenameLetterCase(dir / "gone.txt", dir / "GONE.txt"), Error);
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"kept.txt"}));
}

}  // namespace
}  // namespace vellmar
