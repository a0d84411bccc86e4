/*
 * Checks how a JSON release feed becomes a list of assets and how an update is picked from such a
 * list. The first tests put text through ReleaseFeed::Parse and ToJson and probe the file name
 * rule on its own. The last one skips JSON: it builds assets with the Asset helper, hands them to
 * UpdateManager::ChooseUpdate with a temporary packages folder, and flattens the chosen deltas
 * with Names. Whether the base package lies in that folder is the only state on disk.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "support/temp_dir.h"
#include "update/release_feed.h"
#include "update/update_manager.h"

namespace vellmar {
namespace {

// Right-length hashes, 64 and 40 hex digits, so that an entry using them is not refused for its
// hash.
const std::string kSha256(64, 'a');
const std::string kSha1(40, 'b');

// The first two entries are usable. Each one after them has a visible defect: a two-part version,
// an unknown type, a path as file name, a short hash, a negative size, no size, or not being an
// object. A bad entry must not cost the rest of the feed.
TEST(ReleaseFeed, ReadsAssetsAndSkipsWhatItCannotUse) {
  std::string text = R"({"Unknown": 1, "assets": [
    {"PackageId": "Vellmar", "Version": "1.0.1", "Type": "Full", "FileName": "Vellmar-1.0.1-full.nupkg",
     "SHA1": ")" + kSha1 +
                     R"(", "SHA256": ")" + std::string(64, 'A') + R"(", "Size": 123,
     "NotesMarkdown": "n", "NotesHtml": "<p>n</p>", "Extra": [1, 2]},
    {"PackageId": "Vellmar", "version": "1.0.1", "type": "delta", "fileName": "Vellmar-1.0.1-delta.nupkg",
     "SHA1": ")" + kSha1 +
                     R"(", "Size": 7},
    {"Version": "1.0", "Type": "Full", "FileName": "a.nupkg", "SHA256": ")" +
                     kSha256 + R"(", "Size": 1},
    {"Version": "1.0.2", "Type": "Patch", "FileName": "b.nupkg", "SHA256": ")" +
                     kSha256 + R"(", "Size": 1},
    {"Version": "1.0.2", "Type": "Full", "FileName": "../x.nupkg", "SHA256": ")" +
                     kSha256 + R"(", "Size": 1},
    {"Version": "1.0.2", "Type": "Full", "FileName": "c.nupkg", "SHA256": "abc", "Size": 1},
    {"Version": "1.0.2", "Type": "Full", "FileName": "d.nupkg", "SHA256": ")" +
                     kSha256 + R"(", "Size": -1},
    {"Version": "1.0.2", "Type": "Full", "FileName": "e.nupkg", "SHA256": ")" +
                     kSha256 + R"("},
    "not an object"
  ]})";
  ReleaseFeed feed = ReleaseFeed::Parse(text);
  ASSERT_EQ(feed.Assets.size(), 2u);
  const ReleaseAsset& full = feed.Assets[0];
  EXPECT_EQ(full.PackageId, "Vellmar");
  EXPECT_EQ(full.Version.ToString(), "1.0.1");
  EXPECT_EQ(full.Type, ReleaseAssetType::Full);
  EXPECT_EQ(full.FileName, "Vellmar-1.0.1-full.nupkg");
  EXPECT_EQ(full.SHA256, kSha256);  // lower-cased
  EXPECT_EQ(full.SHA1, kSha1);
  EXPECT_EQ(full.Size, 123);
  EXPECT_EQ(full.NotesHtml, "<p>n</p>");
  // This entry writes its keys and its type in lower case, so neither may be matched by exact
  // case.
  EXPECT_EQ(feed.Assets[1].Type, ReleaseAssetType::Delta);
  // A missing SHA256 is kept as empty text, whereas the malformed "abc" above drops its entry.
  EXPECT_EQ(feed.Assets[1].SHA256, "");
}

TEST(ReleaseFeed, WritesADocumentThatReadsBack) {
  ReleaseFeed feed;
  // 5000000000 is above 4294967295, so a size squeezed into 32 bits would not read back; the
  // quotes and accents exercise escaping.
  feed.Assets.push_back({"Vellmar", *SemanticVersion::Parse("1.0.1"), ReleaseAssetType::Full,
                         "Vellmar-1.0.1-full.nupkg", kSha1, kSha256, 5000000000, "notes \"ção\"", "<p>n</p>"});
  feed.Assets.push_back({"Vellmar", *SemanticVersion::Parse("1.0.2-rc.1+b"), ReleaseAssetType::Delta,
                         "Vellmar-1.0.2-rc.1-delta.nupkg", "", kSha256, 0, "", ""});
  EXPECT_EQ(ReleaseFeed::Parse(feed.ToJson()), feed);
  EXPECT_EQ(ReleaseFeed::Parse(ReleaseFeed{}.ToJson()), ReleaseFeed{});
}

TEST(ReleaseFeed, NullIsEmptyAndOtherDocumentsAreFormatErrors) {
  EXPECT_TRUE(ReleaseFeed::Parse("null").Assets.empty());
  EXPECT_TRUE(ReleaseFeed::Parse("{}").Assets.empty());
  // The first two are valid JSON of the wrong top-level type, the last two are not complete JSON;
  // both must surface as the same error kind.
  for (const char* bad : {"[]", "\"x\"", "{", ""}) {
    SCOPED_TRACE(bad);
    try {
      ReleaseFeed::Parse(bad);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Format);
    }
  }
}

TEST(ReleaseFeed, ValidNames) {
  for (const char* good : {"a", "releases.win.json", "Vellmar-1.0.1-full.nupkg", "a_b", "..."}) {
    EXPECT_TRUE(ReleaseFeed::IsValidName(good)) << good;
  }
  // Only the exact names "." and ".." are refused for their dots, since "..." passes above. The
  // percent sign is refused too, so an encoded slash does not get through.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a b", "á", "a%2F", "a:b"}) {
    EXPECT_FALSE(ReleaseFeed::IsValidName(bad)) << bad;
  }
}

// The version text must parse, because the result is dereferenced unchecked. Asset("1.0.0", Full)
// is named V-1.0.0-full.nupkg, the same name the last test writes to disk as the base package.
ReleaseAsset Asset(const char* version, ReleaseAssetType type) {
  ReleaseAsset asset;
  asset.Version = *SemanticVersion::Parse(version);
  asset.Type = type;
  asset.FileName = std::string("V-") + version + (type == ReleaseAssetType::Full ? "-full" : "-delta") + ".nupkg";
  asset.SHA256 = kSha256;
  asset.Size = 10;
  return asset;
}

// Joins in stored order, so comparing the text checks the order as well as the selection.
std::string Names(const std::vector<ReleaseAsset>& assets) {
  std::string names;
  for (const auto& asset : assets) names += (names.empty() ? "" : " ") + asset.Version.ToString();
  return names;
}

// With 1.0.0 installed, the target is the highest full release strictly above it. Deltas count
// only from above 1.0.0 up to the target, and only if one exists for the target itself: with a
// 1.0.2 target and just a 1.0.1 delta, the list stays empty.
TEST(UpdateChoice, TakesTheHighestFullReleaseAndDeltasOnlyWhenTheyReachIt) {
  constexpr auto F = ReleaseAssetType::Full;
  constexpr auto D = ReleaseAssetType::Delta;
  struct Case {
    const char* name;
    std::vector<ReleaseAsset> assets;
    bool basePresent;    // the full package of 1.0.0 lies in the packages folder
    const char* target;  // nullptr: no update
    const char* deltas;  // versions of the chosen deltas
  } cases[] = {
      {"nothing newer", {Asset("0.9.0", F), Asset("1.0.0", F), Asset("1.0.0", D)}, true, nullptr, ""},
      {"pre-release below the release", {Asset("1.0.0-rc.1", F)}, true, nullptr, ""},
      {"highest full wins",
       {Asset("1.0.2", F), Asset("1.0.0", F), Asset("1.1.0", F), Asset("1.0.1", F)},
       false,
       "1.1.0",
       ""},
      {"deltas ascending",
       {Asset("1.0.0", F), Asset("1.0.2", F), Asset("1.0.2", D), Asset("1.0.1", D), Asset("1.0.0", D)},
       true,
       "1.0.2",
       "1.0.1 1.0.2"},
      {"no base package",
       {Asset("1.0.0", F), Asset("1.0.2", F), Asset("1.0.1", D), Asset("1.0.2", D)},
       false,
       "1.0.2",
       ""},
      {"no delta at the target", {Asset("1.0.0", F), Asset("1.0.2", F), Asset("1.0.1", D)}, true, "1.0.2", ""},
      {"deltas above the target ignored",
       {Asset("1.0.0", F), Asset("1.0.1", F), Asset("1.0.1", D), Asset("1.0.2", D)},
       true,
       "1.0.1",
       "1.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir packages;
    if (c.basePresent) test::WriteFile(packages / "V-1.0.0-full.nupkg", "base");
    auto info = UpdateManager::ChooseUpdate({c.assets}, *SemanticVersion::Parse("1.0.0"), packages.Path());
    ASSERT_EQ(info.has_value(), c.target != nullptr);
    if (!info) continue;
    EXPECT_EQ(info->TargetFullRelease.Version.ToString(), c.target);
    EXPECT_EQ(Names(info->DeltasToTarget), c.deltas);
    // A base release is reported exactly when there are deltas to apply to it.
    EXPECT_EQ(info->BaseRelease.has_value(), !info->DeltasToTarget.empty());
  }
}

}  // namespace
}  // namespace vellmar
