/*
 * Feeds JSON text to AssetPackIndex::Parse and checks the fields it yields or the error it throws,
 * then checks how FolderOf turns an index address into the folder its parts are fetched from. Part
 * and Index assemble valid documents by default, and a test swaps in one bad fragment so that a
 * single rule is broken at a time. Refusals carry ErrorKind::Format, and most cases compare the
 * message exactly, so changing the wording in the parser breaks them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "games/asset_pack_index.h"

namespace vellmar {
namespace {

// Digests are accepted only as 64 lower-case hex digits; the same length in capital 'A' is refused
// below.
const std::string kIndexSha(64, 'a');

// A given `extra` replaces the default size and digest as a whole, so a case can leave either of
// them out.
std::string Part(const std::string& name, const std::string& extra = R"("size": 10, "sha256": ")" + kIndexSha + "\"") {
  return R"({"name": ")" + name + "\", " + extra + "}";
}

// `head` is replaced as a whole too, which lets a case drop the format field or change the
// version.
std::string Index(const std::string& parts, const std::string& head = R"("format": 1, "version": "1.0.0")") {
  return "{" + head + R"(, "parts": [)" + parts + "]}";
}

TEST(AssetPackIndexTest, ReadsEveryField) {
  // 5000000000 is above the 32-bit limit of 4294967295, so byte totals must be read as 64-bit. The
  // unknown "extra" object has to be ignored, not refused.
  AssetPackIndex index = AssetPackIndex::Parse(
      R"({"format": 1, "version": "2.1.0", "created": "2026-01-01T00:00:00Z", "files": 3, "bytes": 5000000000,
          "extra": {"ignored": true},
          "parts": [{"name": "parts/a-001.zip", "size": 7, "sha256": ")" +
      kIndexSha + R"(", "files": 3, "bytes": 5000000000}]})");
  EXPECT_EQ(
      index,
      (AssetPackIndex{
          1, "2.1.0", "2026-01-01T00:00:00Z", 3, 5000000000, {{"parts/a-001.zip", 7, kIndexSha, 3, 5000000000}}}));
}

TEST(AssetPackIndexTest, KeysMatchIgnoringCase) {
  AssetPackIndex index = AssetPackIndex::Parse(R"({"Format": 1, "Version": "1.0.0", "Parts": [{"Name": "a.zip",
      "SIZE": 1, "Sha256": ")" + kIndexSha + R"("}]})");
  EXPECT_EQ(index.Version, "1.0.0");
  ASSERT_EQ(index.Parts.size(), 1u);
  EXPECT_EQ(index.Parts[0].Name, "a.zip");
}

TEST(AssetPackIndexTest, RefusesBadIndexes) {
  // The order of checks matters to the messages. A missing format reads as 0, and parts are
  // checked one after another: with b.zip of size 0 before "../c.zip", b.zip is the one reported.
  // The ".zip" ending is matched with its case. In the last two cases the sums pass the top of
  // their types by one: 9223372036854775807 + 1 for sizes and 2147483647 + 1 for file counts.
  struct Case {
    std::string Json;
    std::string Message;
  } cases[] = {
      {"null", "assets-pack: vazio"},
      {Index(Part("a.zip"), R"("format": 2, "version": "1.0.0")"), "assets-pack: formato 2 (este launcher lê o 1)"},
      {Index(Part("a.zip"), R"("version": "1.0.0")"), "assets-pack: formato 0 (este launcher lê o 1)"},
      {R"({"format": 1, "version": "1.0.0"})", "assets-pack: sem partes"},
      {R"({"format": 1, "version": "1.0.0", "parts": null})", "assets-pack: sem partes"},
      {Index(""), "assets-pack: sem partes"},
      {Index(Part("parts/a.ZIP")), "assets-pack: nome de parte inseguro \"parts/a.ZIP\""},
      {Index(Part("../a.zip")), "assets-pack: nome de parte inseguro \"../a.zip\""},
      {Index(Part("/abs/a.zip")), "assets-pack: nome de parte inseguro \"/abs/a.zip\""},
      {Index(Part("C:/a.zip")), "assets-pack: nome de parte inseguro \"C:/a.zip\""},
      {Index(Part(R"(p\\a.zip)")), "assets-pack: nome de parte inseguro \"p\\a.zip\""},
      {Index(Part("a.zip", R"("size": 0, "sha256": ")" + kIndexSha + "\"")), "assets-pack: parte ruim a.zip"},
      {Index(Part("a.zip", R"("size": -5, "sha256": ")" + kIndexSha + "\"")), "assets-pack: parte ruim a.zip"},
      {Index(Part("a.zip", R"("size": 1, "sha256": ")" + std::string(64, 'A') + "\"")),
       "assets-pack: parte ruim a.zip"},
      {Index(Part("a.zip", R"("size": 1)")), "assets-pack: parte ruim a.zip"},
      {Index(Part("a.zip", R"("size": 1, "sha256": "abc")")), "assets-pack: parte ruim a.zip"},
      {Index(Part("b.zip", R"("size": 0)") + "," + Part("../c.zip")), "assets-pack: parte ruim b.zip"},
      {Index(Part("a.zip", R"("size": 9223372036854775807, "sha256": ")" + kIndexSha + "\"") + "," +
             Part("b.zip", R"("size": 1, "sha256": ")" + kIndexSha + "\"")),
       "assets-pack: tamanho total grande demais"},
      {Index(Part("a.zip", R"("size": 1, "files": 2147483647, "sha256": ")" + kIndexSha + "\"") + "," +
             Part("b.zip", R"("size": 1, "files": 1, "sha256": ")" + kIndexSha + "\"")),
       "assets-pack: total de arquivos grande demais"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    try {
      AssetPackIndex::Parse(c.Json);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Format);
      EXPECT_EQ(std::string(error.what()), c.Message);
    }
  }
}

TEST(AssetPackIndexTest, RefusesMalformedDocumentsAndVersions) {
  // Covers a trailing comma, an empty version, a version that looks like a path, and an array at
  // the top level. Only the error kind is checked, as some of these fail in the JSON reader.
  for (std::string json : {std::string("{\"format\": 1,}"), Index(Part("a.zip"), R"("format": 1, "version": "")"),
                           Index(Part("a.zip"), R"("format": 1, "version": "../x")"), std::string("[1]")}) {
    SCOPED_TRACE(json);
    try {
      AssetPackIndex::Parse(json);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Format);
    }
  }
}

TEST(AssetPackIndexTest, PartsLiveInTheIndexFolder) {
  // The folder is what remains up to the last slash of the path, once query and fragment are cut
  // off. An address with no path gains a slash, and the scheme is matched in any case but kept as
  // written.
  struct Case {
    const char* Url;
    const char* Folder;
  } cases[] = {
      {"https://cdn.example/install/assets-pack.json", "https://cdn.example/install/"},
      {"https://cdn.example/install/assets-pack.json?v=3#x", "https://cdn.example/install/"},
      {"HTTP://cdn.example/pack.json", "HTTP://cdn.example/"},
      {"https://cdn.example", "https://cdn.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AssetPackIndex::FolderOf(c.Url), c.Folder) << c.Url;
  for (const char* url : {"assets-pack.json", "ftp://cdn.example/a.json", "/install/a.json", "https:///a.json"}) {
    EXPECT_THROW(AssetPackIndex::FolderOf(url), Error) << url;
  }
}

}  // namespace
}  // namespace vellmar
