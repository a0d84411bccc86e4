/*
 * Checks the file lengths that FolderSizeCache answers for a list of paths against a small tree on
 * disk. The cache is built from a root and the paths, lists their parent folders, and is then
 * asked directly or through a Reader, which must agree. One test runs three times, with and
 * without a FolderSurvey handed in, to show that the source of the listings does not change the
 * answers.
 */
#include "content/folder_size_cache.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

class FolderSizeCacheTest : public testing::Test {
 protected:
  FolderSizeCacheTest() {
    test::WriteFile(m_dir / "top.bin", "12345");
    test::WriteFile(m_dir / "a/b/deep.bin", "123");
    test::WriteFile(m_dir / "a/empty.bin", "");
    test::WriteFile(m_dir / "a/b/deep.bin.zd-tmp-0123456789ab", "12");
    std::filesystem::create_directories(m_dir / "a/folder");
    test::WriteFile(m_dir / "file", "not a folder");
  }

  test::TempDir m_dir;
};

// The same answers whether the cache lists every folder itself or takes what a survey of the folder
// listed first (and a survey of another root is left alone).
enum class Listing { Own, Surveyed, SurveyOfAnotherRoot };

class FolderSizeCacheListingTest : public FolderSizeCacheTest, public testing::WithParamInterface<Listing> {};

INSTANTIATE_TEST_SUITE_P(Listings, FolderSizeCacheListingTest,
                         testing::Values(Listing::Own, Listing::Surveyed, Listing::SurveyOfAnotherRoot),
                         [](const testing::TestParamInfo<Listing>& info) {
                           switch (info.param) {
                             case Listing::Own: return "Own";
                             case Listing::Surveyed: return "Surveyed";
                             case Listing::SurveyOfAnotherRoot: return "SurveyOfAnotherRoot";
                           }
                           // No enumerator gets here; it only gives the function a return value on
                           // every path.
                           return "";
                         });

TEST_P(FolderSizeCacheListingTest, AnswersLengthsFromOneListingPerFolder) {
  struct Case {
    std::string_view path;
    std::optional<std::int64_t> size;
  } cases[] = {
      {"top.bin", 5},
      {"a/b/deep.bin", 3},
      {"a/empty.bin", 0},
      {"a/b/deep.bin.zd-tmp-0123456789ab", 2},  // a temporary file beside its destination
      {"a/missing.bin", std::nullopt},
      {"a/folder", std::nullopt},    // a folder is no file
      {"gone/x.bin", std::nullopt},  // a folder that does not exist
      {"file/x.bin", std::nullopt},  // a "folder" that is a file
      {"a/b", std::nullopt},
  };
  // Holds views of the string literals in `cases`, which outlive the cache.
  std::vector<std::string_view> paths;
  for (const auto& c : cases) paths.push_back(c.path);
  // Declared before the cache, which gets a pointer to it, so that it is destroyed after the
  // cache.
  std::optional<FolderSurvey> survey;
  if (GetParam() == Listing::Surveyed) survey.emplace(m_dir.Path(), 2);
  // Here the survey's own root is "a". If the cache took that listing for its root, top.bin would
  // be missing instead of 5 bytes long.
  if (GetParam() == Listing::SurveyOfAnotherRoot) survey.emplace(m_dir / "a", 2);
  FolderSizeCache cache(m_dir.Path(), paths, 4, {}, survey ? &*survey : nullptr);
  FolderSizeCache::Reader reader(cache);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cache.SizeOf(c.path), c.size);
    EXPECT_EQ(reader.SizeOf(c.path), c.size);
  }
  // Asks about the parent folder, not the file: "top.bin" stands for the root, and "file/x.bin"
  // fails because its parent is a regular file.
  EXPECT_TRUE(cache.HasFolderOf("a/b/deep.bin"));
  EXPECT_TRUE(cache.HasFolderOf("top.bin"));
  EXPECT_FALSE(cache.HasFolderOf("gone/x.bin"));
  EXPECT_FALSE(cache.HasFolderOf("file/x.bin"));
}

TEST_F(FolderSizeCacheTest, KnowsOnlyTheFoldersOfTheGivenPaths) {
  std::vector<std::string_view> paths{"top.bin"};
  FolderSizeCache cache(m_dir.Path(), paths, 4, {});
  // An empty answer alone does not prove that a file is absent: deep.bin is there with 3 bytes.
  // HasFolderOf tells a folder that was not listed from a file that is missing.
  EXPECT_EQ(cache.SizeOf("top.bin"), 5);
  // "a/b" was never listed: no answer rather than a lookup behind the caller's back.
  EXPECT_EQ(cache.SizeOf("a/b/deep.bin"), std::nullopt);
  EXPECT_FALSE(cache.HasFolderOf("a/b/deep.bin"));
}

TEST_F(FolderSizeCacheTest, ReportsTheLengthOfALinkedFile) {
  if (!test::TryCreateSymlink(m_dir / "top.bin", m_dir / "a/link.bin")) GTEST_SKIP() << "no symbolic links here";
  // The result can be ignored, since a link that was not created has no length either.
  test::TryCreateSymlink(m_dir / "nowhere.bin", m_dir / "a/dangling.bin");
  std::vector<std::string_view> paths{"a/link.bin", "a/dangling.bin"};
  FolderSizeCache cache(m_dir.Path(), paths, 4, {});
  // The length is that of the target top.bin, not of the link itself.
  EXPECT_EQ(cache.SizeOf("a/link.bin"), 5);
  EXPECT_EQ(cache.SizeOf("a/dangling.bin"), std::nullopt);
}

TEST_F(FolderSizeCacheTest, StopsWhenCancelled) {
  std::stop_source cancel;
  // Stopped before the cache exists, so the constructor itself has to notice the token and throw.
  cancel.request_stop();
  std::vector<std::string_view> paths{"top.bin"};
  EXPECT_THROW(FolderSizeCache(m_dir.Path(), paths, 4, cancel.get_token()), CancelledError);
}

}  // namespace
}  // namespace vellmar
