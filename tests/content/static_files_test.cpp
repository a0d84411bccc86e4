/*
 * Checks with tables of inputs and expected results how a request becomes a file answer: which
 * bytes a Range header selects, which file below the root a URL path names, and which
 * Cache-Control value a path and status get. SelectRange yields a kind, an offset and a length,
 * and ContentRange turns such an answer back into header text. Only the Resolve test touches the
 * disk, through temporary folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "serving/static_files.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar::store {
namespace {

TEST(StaticFilesSelectRange, AnswersOneRangeAndIgnoresWhatItCannotRead) {
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeAnswer expected;
  };
  // An end past the file is cut to its last byte, so 5-100 of 10 bytes gives offset 5 and length
  // 5. A start at or past the size is Unsatisfiable, while a reversed range, a list or unreadable
  // text falls back to Whole. The last start is 2^64, one more than std::uint64_t holds; wrapped
  // to 0 it would come out as Partial.
  const Case cases[] = {
      {"", 10, {RangeKind::Whole, 0, 0}},
      {"bytes=3-", 10, {RangeKind::Partial, 3, 7}},
      {"bytes=2-4", 10, {RangeKind::Partial, 2, 3}},
      {"Bytes = 2 - 4 ", 10, {RangeKind::Whole, 0, 0}},
      {"bytes= 2 - 4", 10, {RangeKind::Partial, 2, 3}},
      {"bytes=5-100", 10, {RangeKind::Partial, 5, 5}},
      {"bytes=-3", 10, {RangeKind::Partial, 7, 3}},
      {"bytes=-30", 10, {RangeKind::Partial, 0, 10}},
      {"bytes=9-9", 10, {RangeKind::Partial, 9, 1}},
      {"bytes=10-", 10, {RangeKind::Unsatisfiable, 0, 0}},
      {"bytes=0-", 0, {RangeKind::Unsatisfiable, 0, 0}},
      {"bytes=-0", 10, {RangeKind::Unsatisfiable, 0, 0}},
      {"bytes=4-2", 10, {RangeKind::Whole, 0, 0}},
      {"bytes=0-1,4-5", 10, {RangeKind::Whole, 0, 0}},
      {"bytes=x-", 10, {RangeKind::Whole, 0, 0}},
      {"items=0-1", 10, {RangeKind::Whole, 0, 0}},
      {"bytes=18446744073709551616-", 10, {RangeKind::Whole, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(StaticFiles::SelectRange(c.header, c.size), c.expected);
  }
  // The header names the last byte, not the length: 2 + 3 - 1 = 4.
  EXPECT_EQ(StaticFiles::ContentRange({RangeKind::Partial, 2, 3}, 10), "bytes 2-4/10");
  EXPECT_EQ(StaticFiles::ContentRange({RangeKind::Unsatisfiable, 0, 0}, 10), "bytes */10");
}

TEST(StaticFilesResolve, FindsFilesBelowTheRootAndNothingElse) {
  test::TempDir root, outside;
  test::WriteFile(root / "a.bin", "a");
  test::WriteFile(root / "sub" / "b.bin", "b");
  test::WriteFile(outside / "secret", "s");
  // Without symbolic links the whole test is skipped, not just the two link cases.
  if (!test::TryCreateSymlink(outside / "secret", root / "link-out") ||
      !test::TryCreateSymlink(root / "a.bin", root / "link-in")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  std::string outsideName = outside.Path().filename().string();

  struct Case {
    std::string urlPath;
    std::optional<std::filesystem::path> expected;
  };
  // The path with a zero byte is built with its length, 8, because a plain literal would end at
  // "/a.bin" and name a real file. "/sub/../a.bin" stays inside the root and is still refused.
  const Case cases[] = {
      {"/a.bin", root / "a.bin"},
      {"/sub/b.bin", root / "sub" / "b.bin"},
      {"//sub/./b.bin", root / "sub" / "b.bin"},
      {"/link-in", root / "a.bin"},
      {"/missing", std::nullopt},
      {"/", std::nullopt},
      {"/sub", std::nullopt},
      {"a.bin", std::nullopt},
      {"/../" + outsideName + "/secret", std::nullopt},
      {"/sub/../a.bin", std::nullopt},
      {"/sub\\..\\a.bin", std::nullopt},
      {"/C:/a.bin", std::nullopt},
      {std::string("/a.bin\0x", 8), std::nullopt},
      {"/link-out", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urlPath);
    std::optional<std::filesystem::path> expected;
    // Resolve returns the path with links followed, so "/link-in" gives a.bin itself. canonical
    // throws for a missing file, hence only expected paths go through it.
    if (c.expected) expected = std::filesystem::canonical(*c.expected);
    EXPECT_EQ(StaticFiles::Resolve(root.Path(), c.urlPath), expected);
  }
}

TEST(StaticFiles, CacheControlByKindOfFile) {
  const std::string sha(64, 'a');
  struct Case {
    std::string path;
    int status;
    // An object path counts as immutable only with a two-character folder and a full 64-character
    // name, so the 63-character name and the folder "aaa" must be revalidated. A 404 is never
    // stored, even under an object's path.
    std::string_view expected;
  } cases[] = {
      {"/objects/aa/" + sha, 200, StaticFiles::kImmutable},
      {"/store/objects/aa/" + sha, 206, StaticFiles::kImmutable},
      {"/store/objects/aa/" + sha, 404, "no-store"},
      {"/store/objects/aa/" + sha, 304, StaticFiles::kImmutable},
      {"/store/objects/aa/" + sha + ".blocks", 200, StaticFiles::kImmutable},
      {"/store/objects/aa/" + sha + ".other", 200, StaticFiles::kRevalidate},
      {"/store/objects/aa/" + sha.substr(1), 200, StaticFiles::kRevalidate},
      {"/store/objects/aaa/" + sha, 200, StaticFiles::kRevalidate},
      {"/store/current.json", 200, StaticFiles::kShortLived},
      {"/store/channels/classic.json", 200, StaticFiles::kShortLived},
      {"/store/manifests/classic/1.4.0.json", 200, StaticFiles::kShortLived},
      {"/flat/.zd-manifest.json", 200, StaticFiles::kShortLived},
      {"/store/current.json.sig", 200, StaticFiles::kShortLived},
      {"/store/channels/classic.json.sig", 304, StaticFiles::kShortLived},
      {"/flat/.zd-manifest.json.sig", 200, StaticFiles::kShortLived},
      {"/flat/data/objects.bin", 200, StaticFiles::kRevalidate},
      {"/install/assets-pack.json", 200, StaticFiles::kRevalidate},
      {"/install/parts/assets-pack.json-1.4.0-001.zip", 206, StaticFiles::kPackPart},
      {"/install/other/x.zip", 200, StaticFiles::kRevalidate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(StaticFiles::CacheControlOf(c.path, c.status), c.expected);
  }
}

}  // namespace
}  // namespace vellmar::store
