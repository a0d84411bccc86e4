/*
 * Tests the platform layer's file calls: lookups, creating and removing folders, copying,
 * resizing, and reading or hashing whole files. Each test works in its own temporary folder and
 * often checks the outcome through std::filesystem or the test helpers rather than the calls under
 * test. A recurring theme is the line between a plain negative answer and an error: a missing path
 * is an answer for a lookup or a removal, but an error for a copy, a resize or a hash.
 */
#include <gtest/gtest.h>

#include "platform/file_reads.h"
#include "platform/file_system.h"
#include "support/store_fixture.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

// Each row is one path with the answers expected of every lookup. The length is -1 for whatever
// isn't a regular file, so it can't be confused with an empty file's 0.
TEST(FileSystem, LooksUpWhatIsAtAPath) {
  test::TempDir dir;
  test::WriteFile(dir / "file.bin", "12345");
  fs::create_directories(dir / "folder");
  struct {
    const char* name;
    fs::file_type type;
    bool exists;
    std::int64_t length;
  } cases[] = {
      {"file.bin", fs::file_type::regular, true, 5},
      {"folder", fs::file_type::directory, true, -1},
      {"missing", fs::file_type::not_found, false, -1},
      {"missing/below", fs::file_type::not_found, false, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::error_code error;
    EXPECT_EQ(platform::TypeOf(dir / row.name, error), row.type);
    // Nothing there is a valid answer, even when the parent folder is missing too, and must not
    // set the error.
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(platform::Exists(dir / row.name, error), row.exists);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(platform::FileLength(dir / row.name), row.length);
    EXPECT_EQ(platform::IsRegularFile(dir / row.name, error), row.type == fs::file_type::regular);
    EXPECT_EQ(platform::IsDirectory(dir / row.name, error), row.type == fs::file_type::directory);
  }
}

TEST(FileSystem, CreatesEveryMissingFolderAndRefusesAFileInTheWay) {
  test::TempDir dir;
  EXPECT_TRUE(platform::CreateDirectories(dir / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b" / "c"));
  // The result tells whether something was created, not whether the folder exists: a repeated call
  // succeeds and returns false.
  EXPECT_FALSE(platform::CreateDirectories(dir / "a" / "b"));
  // Joining an empty part gives a path that ends in a separator; it names the same folder, so
  // nothing is created.
  EXPECT_FALSE(platform::CreateDirectories(dir.Path() / "a" / "b" / ""));

  test::WriteFile(dir / "file", "x");
  std::error_code error;
  EXPECT_FALSE(platform::CreateDirectories(dir / "file" / "below", error));
  EXPECT_TRUE(error);
  // The path exists but as a file, which doesn't count as an existing folder. The overload without
  // an error argument throws.
  EXPECT_THROW(platform::CreateDirectories(dir / "file"), fs::filesystem_error);
}

TEST(FileSystem, RemoveAllTakesATreeButLeavesWhatALinkLeadsTo) {
  test::TempDir dir;
  test::WriteFile(dir / "tree" / "a" / "b" / "deep.bin", "deep");
  test::WriteFile(dir / "tree" / "top.bin", "top");
  test::WriteFile(dir / "outside" / "kept.bin", "kept");
  bool linked = test::TryCreateSymlink(dir.Path() / "outside", dir.Path() / "tree" / "a" / "link");

  std::error_code error;
  // Counts every entry removed: tree, a, b, deep.bin and top.bin make 5, and the link itself makes
  // 6. What the link leads to is neither counted nor touched.
  EXPECT_EQ(platform::RemoveAll(dir / "tree", error), linked ? 6u : 5u);
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(fs::exists(dir.Path() / "tree"));
  EXPECT_EQ(test::ReadFile(dir / "outside" / "kept.bin"), "kept");
  EXPECT_EQ(platform::RemoveAll(dir / "tree", error), 0u);
  EXPECT_FALSE(error);
}

TEST(FileSystem, RemovesFilesAndEmptyFoldersOnly) {
  test::TempDir dir;
  test::WriteFile(dir / "full" / "x.bin", "x");
  fs::create_directories(dir / "empty");
  std::error_code error;
  EXPECT_TRUE(platform::IsEmptyDirectory(dir / "empty", error));
  EXPECT_FALSE(platform::IsEmptyDirectory(dir / "full", error));
  EXPECT_TRUE(platform::Remove(dir / "empty"));
  // The folder is already gone: the answer is false without an exception, unlike the full folder
  // below, which sets the error.
  EXPECT_FALSE(platform::Remove(dir / "empty"));
  EXPECT_FALSE(platform::Remove(dir / "full", error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(fs::exists(dir.Path() / "full" / "x.bin"));
}

TEST(FileSystem, CopiesOverAndResizes) {
  test::TempDir dir;
  test::WriteFile(dir / "from.bin", "new content");
  test::WriteFile(dir / "to.bin", "old");
  platform::CopyFileReplacing(dir / "from.bin", dir / "to.bin");
  EXPECT_EQ(test::ReadFile(dir / "to.bin"), "new content");
  EXPECT_THROW(platform::CopyFileReplacing(dir / "missing", dir / "to.bin"), fs::filesystem_error);

  std::error_code error;
  // Cuts "new content" down to its first three bytes.
  platform::ResizeFile(dir / "to.bin", 3, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(platform::ReadWholeFile(dir / "to.bin"), "new");
  platform::ResizeFile(dir / "missing", 3, error);
  EXPECT_TRUE(error);
}

TEST(FileReads, ReadAndHashWholeFiles) {
  test::TempDir dir;
  // The 17 bytes past 3 MiB keep the size off any large power-of-two boundary, so reading in such
  // blocks ends with a partial one.
  const std::string content = test::Content(3 * 1024 * 1024 + 17, 5);
  test::WriteFile(dir / "big.bin", content);
  test::WriteFile(dir / "empty.bin", "");
  EXPECT_EQ(platform::ReadWholeFile(dir / "big.bin"), content);
  EXPECT_EQ(platform::ReadWholeFile(dir / "empty.bin"), "");
  // No value means the path couldn't be read as a file, as for the folder below; an empty file
  // gives an empty string instead.
  EXPECT_EQ(platform::ReadWholeFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(platform::ReadWholeFile(dir.Path()), std::nullopt);
  EXPECT_EQ(platform::HashFile(dir / "big.bin"), Sha256::HashFile(dir / "big.bin"));
  EXPECT_EQ(platform::HashFile(dir / "empty.bin").Size, 0);
  EXPECT_THROW(platform::HashFile(dir / "missing"), Error);
}

}  // namespace
}  // namespace vellmar
