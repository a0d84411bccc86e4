/*
 * Runs the store program's verify command on a temporary folder and checks its exit status, its
 * printed text and the state file it leaves behind. Each test starts from a folder whose files
 * match their recorded hashes, damages it or leaves it whole, then runs the command. Status 0
 * stands for a complete folder, 1 for one that needs a sync and 2 for a usage error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "content/install_state.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::HasSubstr;
using testing::Not;

/// A folder as a finished sync leaves it: three files and a state with a version that records them.
class StoreVerifyTest : public testing::Test {
 protected:
  StoreVerifyTest() {
    InstallState::FileMap files;
    for (const char* path : {"a.bin", "d/b.bin", "d/c.bin"}) {
      std::string content = std::string("content of ") + path;
      test::WriteFile(m_dir / path, content);
      // The hash comes from the string in memory, not from the file, so a passing verify also
      // shows that the bytes on disk are the intended ones.
      files[path] = Sha256::Of(content);
    }
    InstallState::Write(m_dir.Path(), "1.4.0", files);
  }

  // `extra` is appended as it stands, so it must bring its own leading space, as in " --repair".
  test::CommandRun Verify(const std::string& extra = "") {
    return test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " verify " + test::Quote(m_dir.Path()) + extra);
  }

  test::TempDir m_dir;
};

TEST_F(StoreVerifyTest, ACompleteInstallPasses) {
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("3 files checked, 0 missing, 0 differ"));
  EXPECT_THAT(run.Output, HasSubstr("version 1.4.0 complete"));
}

TEST_F(StoreVerifyTest, ListsMissingAndDifferentFilesApart) {
  std::filesystem::remove(m_dir / "d/b.bin");
  test::WriteFile(m_dir / "d/c.bin", "changed");
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 1);
  // One string spans both lines, so this also fixes their order and that nothing is printed
  // between them.
  EXPECT_THAT(run.Output, HasSubstr("missing: d/b.bin\ndiffers: d/c.bin\n"));
  EXPECT_THAT(run.Output, HasSubstr("3 files checked, 1 missing, 1 differ"));
  EXPECT_THAT(run.Output, HasSubstr("the folder needs a sync"));
  EXPECT_EQ(InstallState::Read(m_dir.Path())->Files.size(), 3u) << "a plain verify changes nothing";
}

TEST_F(StoreVerifyTest, AfterARepairTheFolderStillNeedsASync) {
  std::filesystem::remove(m_dir / "d/b.bin");
  test::CommandRun repair = Verify(" --repair");
  EXPECT_EQ(repair.Status, 1);
  EXPECT_THAT(repair.Output, HasSubstr("state repaired: the next sync fetches 1 files"));
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 2u);

  // The recorded files all match now, but the file the repair dropped is still missing.
  test::CommandRun again = Verify();
  EXPECT_EQ(again.Status, 1);
  // The count covers recorded files only: the repair dropped d/b.bin, leaving 2 of 3. With nothing
  // missing or different among those, status 1 rests on the absent version alone.
  EXPECT_THAT(again.Output, HasSubstr("2 files checked, 0 missing, 0 differ"));
  EXPECT_THAT(again.Output, HasSubstr("state without a version: the folder needs a sync"));
  EXPECT_THAT(again.Output, Not(HasSubstr("complete")));
}

TEST_F(StoreVerifyTest, AFolderWithoutStateNeedsASyncAndAMissingFolderIsAUsageError) {
  // All three content files stay in place, so the result depends only on the state file being
  // gone.
  std::filesystem::remove(m_dir / ".zd-installed.json");
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Output, HasSubstr("the folder needs a sync"));
  EXPECT_EQ(test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " verify " + test::Quote(m_dir / "nowhere")).Status, 2);
}

}  // namespace
}  // namespace vellmar
