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
      files[path] = Sha256::Of(content);
    }
    InstallState::Write(m_dir.Path(), "1.4.0", files);
  }

  test::CommandRun Verify(const std::string& extra = "") {
    return test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " verify " + test::Quote(m_dir.Path()) + extra);
  }

  test::TempDir m_dir;
};

TEST_F(StoreVerifyTest, ACompleteInstallPasses) {
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("3 arquivos conferidos, 0 ausentes, 0 diferem"));
  EXPECT_THAT(run.Output, HasSubstr("versão 1.4.0 íntegra"));
}

TEST_F(StoreVerifyTest, ListsMissingAndDifferentFilesApart) {
  std::filesystem::remove(m_dir / "d/b.bin");
  test::WriteFile(m_dir / "d/c.bin", "changed");
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Output, HasSubstr("ausente: d/b.bin\ndifere: d/c.bin\n"));
  EXPECT_THAT(run.Output, HasSubstr("3 arquivos conferidos, 1 ausentes, 1 diferem"));
  EXPECT_THAT(run.Output, HasSubstr("a pasta precisa de uma sincronização"));
  EXPECT_EQ(InstallState::Read(m_dir.Path())->Files.size(), 3u) << "a plain verify changes nothing";
}

TEST_F(StoreVerifyTest, AfterARepairTheFolderStillNeedsASync) {
  std::filesystem::remove(m_dir / "d/b.bin");
  test::CommandRun repair = Verify(" --repair");
  EXPECT_EQ(repair.Status, 1);
  EXPECT_THAT(repair.Output, HasSubstr("estado reparado: a próxima sincronização baixa 1 arquivos"));
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 2u);

  // The recorded files all match now, but the file the repair dropped is still missing.
  test::CommandRun again = Verify();
  EXPECT_EQ(again.Status, 1);
  EXPECT_THAT(again.Output, HasSubstr("2 arquivos conferidos, 0 ausentes, 0 diferem"));
  EXPECT_THAT(again.Output, HasSubstr("estado sem versão: a pasta precisa de uma sincronização"));
  EXPECT_THAT(again.Output, Not(HasSubstr("íntegra")));
}

TEST_F(StoreVerifyTest, AFolderWithoutStateNeedsASyncAndAMissingFolderIsAUsageError) {
  std::filesystem::remove(m_dir / ".zd-installed.json");
  test::CommandRun run = Verify();
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Output, HasSubstr("a pasta precisa de uma sincronização"));
  EXPECT_EQ(test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " verify " + test::Quote(m_dir / "nowhere")).Status, 2);
}

}  // namespace
}  // namespace vellmar
