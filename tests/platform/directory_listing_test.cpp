/*
 * Pins down what listing a single folder returns: the entries' paths, types and sizes, and how
 * failure is reported. Each test builds a small tree in a temporary folder, lists it and mostly
 * compares sorted name and type pairs. Errors arrive through the error_code argument, so it is
 * checked along with the result.
 */
#include "platform/directory_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/paths.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using platform::EntryType;

// Sorts by name because a folder's own order isn't fixed, and converts names to UTF-8 so that
// "região" compares equal to the literal on every platform.
std::vector<std::pair<std::string, EntryType>> NamesAndTypes(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::pair<std::string, EntryType>> result;
  for (const auto& entry : entries) result.emplace_back(PathToUtf8(entry.Path.filename()), entry.Type);
  std::sort(result.begin(), result.end());
  return result;
}

TEST(DirectoryListing, ListsOneLevelWithTypesAndSizes) {
  test::TempDir dir;
  test::WriteFile(dir / "a.bin", "alpha");
  // The inner file sits one level too deep: if the listing went down into folders, the exact match
  // below would fail.
  test::WriteFile(dir.Path() / PathFromUtf8("região") / "inner.txt", "not listed");
  std::filesystem::create_directories(dir / "empty");
  std::error_code error;
  auto entries = platform::ListDirectory(dir.Path(), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_THAT(NamesAndTypes(entries), testing::ElementsAre(testing::Pair("a.bin", EntryType::File),
                                                           testing::Pair("empty", EntryType::Directory),
                                                           testing::Pair("região", EntryType::Directory)));
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.Path.parent_path(), dir.Path());
    // "alpha" is five bytes long; a folder must report 0, whatever size the file system gives it.
    EXPECT_EQ(entry.Size, entry.Type == EntryType::File ? 5u : 0u) << entry.Path;
  }
}

TEST(DirectoryListing, NamesOnlyKeepTheTypesAndLeaveSizesOut) {
  test::TempDir dir;
  test::WriteFile(dir / "a.bin", "alpha");
  std::filesystem::create_directories(dir / "sub");
  std::error_code error;
  auto entries = platform::ListDirectory(dir.Path(), error, platform::ListSizes::Skip);
  ASSERT_FALSE(error) << error.message();
  EXPECT_THAT(NamesAndTypes(entries), testing::ElementsAre(testing::Pair("a.bin", EntryType::File),
                                                           testing::Pair("sub", EntryType::Directory)));
#ifndef _WIN32
  // Windows' listing carries the sizes whether asked for or not.
  for (const auto& entry : entries) EXPECT_EQ(entry.Size, 0u) << entry.Path;
#endif
}

TEST(DirectoryListing, ReportsALinkAsALink) {
  test::TempDir dir;
  test::WriteFile(dir / "target.txt", "x");
  if (!test::TryCreateSymlink(dir / "target.txt", dir / "link.txt")) GTEST_SKIP() << "no symbolic links here";
  // The link leads to a regular file, so a listing that followed it would report File. Both modes
  // are tried because leaving sizes out must not change the type.
  for (auto sizes : {platform::ListSizes::Read, platform::ListSizes::Skip}) {
    std::error_code error;
    EXPECT_THAT(NamesAndTypes(platform::ListDirectory(dir.Path(), error, sizes)),
                testing::Contains(testing::Pair("link.txt", EntryType::Symlink)));
  }
}

TEST(DirectoryListing, FailsForAMissingFolderOrAFile) {
  test::TempDir dir;
  test::WriteFile(dir / "file.txt", "x");
  for (const char* name : {"missing", "file.txt"}) {
    SCOPED_TRACE(name);
    // A fresh error for each name, so the failure of the first can't satisfy the check for the
    // second.
    std::error_code error;
    EXPECT_TRUE(platform::ListDirectory(dir / name, error).empty());
    EXPECT_TRUE(error);
  }
}

}  // namespace
}  // namespace vellmar
