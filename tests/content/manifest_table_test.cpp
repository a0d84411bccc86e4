/*
 * Checks the path-ordered table at two scales: a small literal table whose order is written out by
 * hand, and thousands of shuffled entries compared with a std::map that applies the same
 * last-one-wins rule. EntryOf puts the size into the digest as well, so a lookup that returns the
 * wrong entry fails the comparison. Order is judged with AssetManifest::ComparePaths, because the
 * std::map sorts by bytes and disagrees with the table on some non-ASCII paths.
 */
#include "content/manifest_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "content/asset_manifest.h"

namespace vellmar {
namespace {

// 63 zeros and the last decimal digit of size make the 64 hex digits, so EntryOf(12) has a digest
// ending in 2. A negative size would give a character below '0', which is no hex digit.
ManifestEntry EntryOf(std::int64_t size) {
  return {size, *Sha256Digest::FromHex(std::string(63, '0') + static_cast<char>('0' + size % 10))};
}

std::vector<std::string> PathsOf(const ManifestTable& table) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : table) paths.emplace_back(path);
  return paths;
}

TEST(ManifestTable, KeepsPathsInPathOrderAndTheLastEntryOfARepeatedPath) {
  // "\xEF\xBC\xA1" is U+FF21, "\xF0\x9F\x98\x80" U+1F600: UTF-16 puts the second first.
  ManifestTable table{{"b", EntryOf(1)}, {"a/\xEF\xBC\xA1", EntryOf(2)},
                      {"a", EntryOf(3)}, {"a/\xF0\x9F\x98\x80", EntryOf(4)},
                      {"b", EntryOf(5)}, {"a/b", EntryOf(6)}};
  // In UTF-16, U+1F600 begins with the surrogate D83D, which is below FF21; in bytes, EF comes
  // before F0.
  std::vector<std::string> expected = {"a", "a/b", "a/\xF0\x9F\x98\x80", "a/\xEF\xBC\xA1", "b"};
  EXPECT_EQ(PathsOf(table), expected);
  EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
    return AssetManifest::ComparePaths(x, y) < 0;
  }));
  EXPECT_EQ(table.At("b"), EntryOf(5));
  EXPECT_EQ(table.At("a/\xF0\x9F\x98\x80"), EntryOf(4));
  EXPECT_EQ(*table.Find("a"), EntryOf(3));
  // The missing paths fall before the first entry, after the last, between neighbours, and one
  // extends an existing path, so a search that stops on a near match is caught.
  for (std::string_view missing : {"", "c", "a/", "B", "a/b/c", "0"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(table.Find(missing), nullptr);
    EXPECT_FALSE(table.Contains(missing));
    EXPECT_THROW(table.At(missing), std::out_of_range);
  }
  EXPECT_TRUE(ManifestTable().empty());
  EXPECT_EQ(ManifestTable().Find("a"), nullptr);
}

TEST(ManifestTable, SortsLargeTablesWithSharedPrefixesAsSmallOnes) {
  // Many paths that share long prefixes, are prefixes of each other and repeat, added in a shuffled order.
  std::vector<std::pair<std::string, std::int64_t>> files;
  for (int i = 0; i < 3000; ++i) {
    std::string path = "assets/textures/set" + std::to_string(i % 7) + "/tile_" + std::to_string(i % 1000);
    files.emplace_back(path, i);
    if (i % 5 == 0) files.emplace_back(path + "/x", i);
    // All paths share their first 19 characters, so a cut at 20 to 28 keeps the set digit and at
    // most two tile digits. Repeats come from here: i = 0 and i = 693 both give
    // "assets/textures/set0".
    if (i % 11 == 0) files.emplace_back(path.substr(0, 20 + i % 9), i);
    // U+1F600 and U+FF21, whose byte order and UTF-16 order differ.
    if (i % 13 == 0) files.emplace_back(path + "/\xF0\x9F\x98\x80", i);
    if (i % 17 == 0) files.emplace_back(path + "/\xEF\xBC\xA1" + std::to_string(i % 3), i);
  }
  std::shuffle(files.begin(), files.end(), std::mt19937(7));
  ManifestTable::Builder builder;
  std::map<std::string, std::int64_t, std::less<>> expected;
  for (const auto& [path, size] : files) {
    builder.Add(path, EntryOf(size));
    // insert_or_assign lets the later size win, as the builder must; insert would keep the first.
    expected.insert_or_assign(path, size);
  }
  ManifestTable table = std::move(builder).Build();
  ASSERT_EQ(table.size(), expected.size());
  std::vector<std::string> paths = PathsOf(table);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end(), [](const std::string& x, const std::string& y) {
    return AssetManifest::ComparePaths(x, y) < 0;
  }));
  for (const auto& [path, size] : expected) EXPECT_EQ(table.At(path), EntryOf(size)) << path;

  // Added in another order, the same table comes out.
  ManifestTable::Builder inOrder;
  for (const auto& [path, size] : expected) inOrder.Add(path, EntryOf(size));
  EXPECT_EQ(std::move(inOrder).Build(), table);
}

}  // namespace
}  // namespace vellmar
