/*
 * Runs the pack command on a small folder and checks the zip parts and the index it writes, the
 * default index name, and its refusals. The fixture gives each test a fresh source and an empty
 * output folder, so a refused run can be checked by finding the output still empty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "games/asset_pack_index.h"
#include "support/full_regex.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using test::MatchesFully;
using testing::HasSubstr;

test::CommandRun Pack(const std::string& args) {
  return test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " pack " + args);
}

class StorePackTest : public testing::Test {
 protected:
  StorePackTest() {
    // Each large file exceeds a part size of 1 MB by itself, so the two can never share a part.
    test::WriteFile(m_source / "a.png", std::string(1500000, 'p'));
    test::WriteFile(m_source / "data/b.txt", std::string(1500000, 'b'));
    test::WriteFile(m_source / "data/c.txt", "c");
  }

  test::TempDir m_source;
  test::TempDir m_out;
};

TEST_F(StorePackTest, WritesIndexAndParts) {
  test::CommandRun run = Pack(test::Quote(m_source.Path()) + " " + test::Quote(m_out.Path()) +
                              " --version 1.2.0 --part-size 1 --index classic-pack.json");
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The three files hold 3,000,001 bytes, and divided by 1,048,576 that is 2.86, printed as 2.9
  // MB. Zip size and time vary, so the pattern leaves them open.
  EXPECT_THAT(
      run.Output,
      MatchesFully(R"(pack 1\.2\.0 \(classic-pack\.json\): 3 parts, 3 files, 2\.9 MB in [0-9.]+ MB of zip, [0-9.]+ s)"
                   "\n"));
  AssetPackIndex index = AssetPackIndex::Parse(test::ReadFile(m_out / "classic-pack.json"));
  ASSERT_EQ(index.Parts.size(), 3u);  // each big file alone, the small one after them
  for (const auto& part : index.Parts) EXPECT_TRUE(std::filesystem::exists(m_out / part.Name)) << part.Name;
}

TEST_F(StorePackTest, DefaultIndexName) {
  test::CommandRun run = Pack(test::Quote(m_source.Path()) + " " + test::Quote(m_out.Path()) + " --version 1.2.0");
  ASSERT_EQ(run.Status, 0) << run.Output;
  // No --part-size is given here, and the default is large enough to take all three files in one
  // part.
  EXPECT_EQ(AssetPackIndex::Parse(test::ReadFile(m_out / "assets-pack.json")).Parts.size(), 1u);
}

// The rows are a missing version, a version with a path in it, a zero part size, an index name
// that leaves the output folder, and a source that does not exist.
TEST_F(StorePackTest, RefusedInputExitsTwo) {
  const std::string folders = test::Quote(m_source.Path()) + " " + test::Quote(m_out.Path());
  for (const std::string& args :
       {folders, folders + " --version ../x", folders + " --version 1 --part-size 0",
        folders + " --version 1 --index ../x.json",
        test::Quote(m_source / "missing") + " " + test::Quote(m_out.Path()) + " --version 1"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Pack(args).Status, 2);
  }
  // Checked once after the loop, since the rows share the output folder and none may write to it.
  EXPECT_TRUE(std::filesystem::is_empty(m_out.Path()));
}

TEST_F(StorePackTest, RefusesNamesWindowsCannotHoldUnlessAllowed) {
  // Differs from the fixture's data/b.txt in letter case alone, so the test needs a file system
  // that keeps both.
  test::WriteFile(m_source / "Data/B.txt", "twin");
  const std::string folders = test::Quote(m_source.Path()) + " " + test::Quote(m_out.Path()) + " --version 1";
  test::CommandRun refused = Pack(folders);
  EXPECT_EQ(refused.Status, 2);
  EXPECT_THAT(refused.Output, HasSubstr("  data/b.txt: the same file as \"Data/B.txt\" on Windows"));
  EXPECT_TRUE(std::filesystem::is_empty(m_out.Path()));
  test::CommandRun allowed = Pack(folders + " --allow-windows-unsafe");
  EXPECT_EQ(allowed.Status, 0) << allowed.Output;
}

}  // namespace
}  // namespace vellmar
