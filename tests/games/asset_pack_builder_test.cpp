/*
 * Builds asset packs from a small folder of files and reads them back the way a consumer would.
 * AssetPackBuilder::Build writes zip parts and a JSON index, AssetPackIndex parses that index, and
 * PackExtractor unpacks each part against a manifest of the same files. Other cases look at the
 * compression method of the zip entries and at input that must be refused while the output folder
 * is still empty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

#include "base/error.h"
#include "base/sha256.h"
#include "base/zip_open.h"
#include "games/asset_pack_builder.h"
#include "games/asset_pack_index.h"
#include "games/pack_extractor.h"
#include "support/store_fixture.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::StartsWith;

/// Entry name → compression method of every entry of a zip.
std::map<std::string, int> MethodsOf(const std::filesystem::path& zip) {
  int code = 0;
  // An archive that does not open gives an empty map, which then shows up as a mismatch in the
  // caller's comparison.
  zip_t* archive = ZipOpen(zip, ZIP_RDONLY, &code);
  std::map<std::string, int> methods;
  if (!archive) return methods;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // The key is copied into a std::string here, because stat.name points into memory of the
    // archive and is gone after zip_discard.
    methods[stat.name] = stat.comp_method;
  }
  // Closes the archive without writing anything, which suits one opened only for reading.
  zip_discard(archive);
  return methods;
}

// Gives each test its own source and output folders, with five files already in the source.
// m_files keeps the same contents in memory, as the reference for the manifest and for the
// extracted files.
class AssetPackBuilderTest : public testing::Test {
 protected:
  AssetPackBuilderTest() {
    m_files["a.png"] = test::Content(300000, 1);
    m_files["b.txt"] = std::string(400000, 't');
    m_files["sub/c.OGG"] = test::Content(100000, 2);
    m_files["sub/d/e.json"] = "{\"x\": 1}";
    m_files["z/big.bin"] = test::Content(900000, 3);
    for (const auto& [path, content] : m_files) test::WriteFile(m_source / path, content);
  }

  // The part size of 500000 bytes is small enough to split the files over several parts. A new
  // value is returned on each call, so a test can change its copy freely.
  PackBuildOptions Options() { return {m_source.Path(), m_out.Path(), "3.1.0", 500000, "classic-pack.json"}; }

  test::TempDir m_source;
  test::TempDir m_out;
  test::Files m_files;
};

TEST_F(AssetPackBuilderTest, WritesPartsAndAnIndexTheSeedReads) {
  PackBuildResult result = AssetPackBuilder::Build(Options());

  EXPECT_EQ(result.Files, 5);
  EXPECT_EQ(result.Bytes, 300000 + 400000 + 100000 + 8 + 900000);
  AssetPackIndex index = AssetPackIndex::Parse(test::ReadFile(m_out / "classic-pack.json"));
  EXPECT_EQ(index.Version, "3.1.0");
  EXPECT_EQ(index.Files, 5);
  EXPECT_EQ(index.Bytes, result.Bytes);
  ASSERT_EQ(static_cast<std::int32_t>(index.Parts.size()), result.Parts);
  // By their source sizes, a.png (300000) and b.txt (400000) exceed one part together, and
  // z/big.bin (900000) exceeds it alone, so at least three parts are expected.
  ASSERT_GE(index.Parts.size(), 3u);
  std::int32_t files = 0;
  AssetManifest manifest = AssetManifest::Parse(test::ManifestJson("3.1.0", m_files));
  test::TempDir target;
  // Shared by the extractors of all parts, as is the target folder, so the parts add up to one
  // complete tree.
  VerifiedFiles verified;
  std::int32_t extracted = 0;
  for (const auto& part : index.Parts) {
    SCOPED_TRACE(part.Name);
    EXPECT_THAT(part.Name, StartsWith("parts/classic-pack-3.1.0-"));
    std::filesystem::path zip = m_out / part.Name;
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(zip)), part.Size);
    EXPECT_EQ(Sha256::HashFile(zip).Sha256, part.Sha256);
    files += part.Files;
    // Summing the files of each part proves that none is missing or extracted twice: the total
    // must be 5, the size of the manifest.
    extracted += PackExtractor(target.Path(), manifest, verified, {}).Extract(zip, {});
  }
  EXPECT_EQ(files, 5);
  EXPECT_EQ(extracted, 5);
  for (const auto& [path, content] : m_files) EXPECT_EQ(test::ReadFile(target / path), content) << path;
}

// z/big.bin is pseudo-random: deflate gains nothing on it, so it is stored like the media kinds.
TEST_F(AssetPackBuilderTest, StoresCompressedKindsAndDeflatesTheRest) {
  PackBuildResult result = AssetPackBuilder::Build(Options());
  std::map<std::string, int> methods;
  for (const auto& part : AssetPackIndex::Parse(test::ReadFile(m_out / "classic-pack.json")).Parts) {
    // Gathers the entries of all parts into one map. merge keeps the method already present if a
    // name occurs again, so this comparison would not notice a repeat.
    methods.merge(MethodsOf(m_out / part.Name));
  }
  EXPECT_EQ(methods, (std::map<std::string, int>{{"a.png", ZIP_CM_STORE},
                                                 {"b.txt", ZIP_CM_DEFLATE},
                                                 {"sub/c.OGG", ZIP_CM_STORE},
                                                 {"sub/d/e.json", ZIP_CM_DEFLATE},
                                                 {"z/big.bin", ZIP_CM_STORE}}));
  // Holds because the 400000 equal letters of b.txt shrink to very little, which far outweighs the
  // headers that the zips add.
  EXPECT_LT(result.PackBytes, result.Bytes);
}

// Only the extension of the last segment counts, in any case: "b/c.JPG" matches, while "png" has
// no extension and "dir.png/file" has one only on its folder.
TEST_F(AssetPackBuilderTest, KnowsCompressedKinds) {
  for (const char* path : {"a.png", "b/c.JPG", "x.ktx2", "m.ogg", "v.mp4", "v.webm", "p.zip", "p.7z", "t.gz"}) {
    EXPECT_TRUE(AssetPackBuilder::IsCompressedKind(path)) << path;
  }
  for (const char* path : {"a.txt", "b.wav", "c.json", "png", "dir.png/file", "x.pck", "y.tres"}) {
    EXPECT_FALSE(AssetPackBuilder::IsCompressedKind(path)) << path;
  }
}

// The refusals may be of different exception types, so the handler takes std::exception and leaves
// the verdict to IsRefusal.
TEST_F(AssetPackBuilderTest, RefusesBadInputBeforeWriting) {
  struct Case {
    const char* Name;
    std::function<void(PackBuildOptions&)> Change;
  } cases[] = {
      {"bad version", [](PackBuildOptions& o) { o.Version = "../1"; }},
      {"index name with a folder", [](PackBuildOptions& o) { o.IndexName = "x/pack.json"; }},
      {"index name escaping", [](PackBuildOptions& o) { o.IndexName = ".."; }},
      {"missing source", [](PackBuildOptions& o) { o.Source /= "missing"; }},
      {"output inside the source", [&](PackBuildOptions& o) { o.Out = m_source / "out"; }},
      {"no part size", [](PackBuildOptions& o) { o.PartSize = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PackBuildOptions options = Options();
    c.Change(options);
    try {
      AssetPackBuilder::Build(options);
      // ADD_FAILURE does not end the test, so the folder checks below still run after an input was
      // wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_TRUE(AssetPackBuilder::IsRefusal(error)) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_out.Path()));
    // Needed for the case whose output lies inside the source: m_out stays empty there whatever
    // Build does, so only this check would notice a folder it had created.
    EXPECT_FALSE(std::filesystem::exists(m_source / "out"));
  }
}

TEST_F(AssetPackBuilderTest, RefusesSymbolicLinks) {
  // Creating links can need a privilege, notably on Windows, so the test is skipped where that
  // fails. The link leads to a file of the source itself, and the build must refuse it all the
  // same.
  if (!test::TryCreateSymlink(m_source / "a.png", m_source / "link.png")) GTEST_SKIP() << "no symbolic links here";
  try {
    AssetPackBuilder::Build(Options());
    ADD_FAILURE() << "accepted";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Argument);
  }
  EXPECT_TRUE(std::filesystem::is_empty(m_out.Path()));
}

}  // namespace
}  // namespace vellmar
