#include "content/folder_survey.h"

#include <gtest/gtest.h>

#include <string>

#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

class FolderSurveyTest : public testing::Test {
 protected:
  FolderSurveyTest() {
    test::WriteFile(m_dir / "top.bin", "12345");
    test::WriteFile(m_dir / "a/b/deep.bin", "123");
    test::WriteFile(m_dir / "a/c/x.bin", "1");
    test::WriteFile(m_dir / "other/y.bin", "12");
  }

  test::TempDir m_dir;
};

TEST_F(FolderSurveyTest, HandsOverTheWantedFoldersItReached) {
  FolderSurvey survey(m_dir.Path(), 2);
  auto taken = survey.Take({"", "a/b", "a/missing", "top.bin"}, 4);

  ASSERT_TRUE(taken.contains("") && taken.at(""));
  EXPECT_EQ(taken.at("")->SizeOf("top.bin"), 5);
  ASSERT_TRUE(taken.contains("a/b") && taken.at("a/b"));
  EXPECT_EQ(taken.at("a/b")->SizeOf("deep.bin"), 3);
  // Not on disk, or not a folder: the walk never found them, so the caller lists them itself.
  EXPECT_FALSE(taken.contains("a/missing"));
  EXPECT_FALSE(taken.contains("top.bin"));
  // Listed or not, folders nobody asked for are not handed over.
  EXPECT_FALSE(taken.contains("other"));
  EXPECT_FALSE(taken.contains("a/c"));
}

TEST_F(FolderSurveyTest, NamesTheFoldersInsideAListing) {
  FolderSurvey survey(m_dir.Path(), 1);
  auto taken = survey.Take({"", "a"}, 1);
  ASSERT_TRUE(taken.at("") && taken.at("a"));
  EXPECT_EQ(taken.at("")->Folders(), (std::vector<std::string>{"a", "other"}));
  EXPECT_EQ(taken.at("a")->Folders(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(FolderSurveyTest, DoesNotWalkThroughALinkedFolder) {
  if (!test::TryCreateSymlink(m_dir / "other", m_dir / "a/linked")) GTEST_SKIP() << "no symbolic links here";
  FolderSurvey survey(m_dir.Path(), 2);
  auto taken = survey.Take({"a", "a/linked"}, 2);
  ASSERT_TRUE(taken.at("a"));
  EXPECT_EQ(taken.at("a")->Folders(), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(taken.contains("a/linked"));
}

TEST_F(FolderSurveyTest, AMissingRootYieldsNothingReached) {
  FolderSurvey survey(m_dir / "absent", 2);
  auto taken = survey.Take({"", "a"}, 2);
  // The root was tried and could not be opened; nothing below it was reached.
  ASSERT_TRUE(taken.contains(""));
  EXPECT_FALSE(taken.at(""));
  EXPECT_FALSE(taken.contains("a"));
}

TEST_F(FolderSurveyTest, AWalkPastItsBudgetWaitsForTheWantedFolders) {
  // The root alone exceeds one entry: the walk stops there until Take names what it needs.
  FolderSurvey survey(m_dir.Path(), 2, /*entryBudget=*/1);
  auto taken = survey.Take({"a/b"}, 2);
  ASSERT_TRUE(taken.contains("a/b") && taken.at("a/b"));
  EXPECT_EQ(taken.at("a/b")->SizeOf("deep.bin"), 3);
  EXPECT_EQ(taken.size(), 1u);
}

TEST_F(FolderSurveyTest, EndsWhenDroppedWithoutTake) {
  for (int i = 0; i < 200; ++i) test::WriteFile(m_dir / ("many/f" + std::to_string(i)) / "x.bin", "x");
  for (int round = 0; round < 20; ++round) FolderSurvey survey(m_dir.Path(), 4);
  // Also while it waits past its budget.
  for (int round = 0; round < 20; ++round) FolderSurvey survey(m_dir.Path(), 4, 10);
}

}  // namespace
}  // namespace vellmar
