#include "content/manifest_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/memory_hint.h"

namespace vellmar {
namespace {

// Byte ranks for the path order: byte order, except that the lead bytes of supplementary
// characters (F0-F4) come before those of U+E000-U+FFFF (EE, EF), as their UTF-16 code units
// (surrogates D800-DFFF) do. Comparing at the first differing byte then gives the order of
// AssetManifest::ComparePaths for every UTF-8 text, and a total order for any bytes.
constexpr std::array<unsigned char, 256> kPathByteRank = [] {
  std::array<unsigned char, 256> rank{};
  for (int i = 0; i < 256; ++i) rank[i] = static_cast<unsigned char>(i);
  for (int i = 0xF0; i <= 0xF4; ++i) rank[i] = static_cast<unsigned char>(i - 2);
  rank[0xEE] = 0xF3;
  rank[0xEF] = 0xF4;
  return rank;
}();

std::size_t FirstDifference(const char* a, const char* b, std::size_t length) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= length; i += 8) {
      std::uint64_t wordA, wordB;
      std::memcpy(&wordA, a + i, 8);
      std::memcpy(&wordB, b + i, 8);
      if (wordA != wordB) return i + static_cast<std::size_t>(std::countr_zero(wordA ^ wordB)) / 8;
    }
  }
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

// `word` as read from memory, as the number whose most significant byte is its first byte.
std::uint64_t BigEndian(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    return word;
  } else {
#if defined(_MSC_VER) && !defined(__clang__)
    return _byteswap_uint64(word);
#else
    return __builtin_bswap64(word);
#endif
  }
}

// The 8 path bytes from `depth` as one number that orders as ComparePathText does; bytes past the
// end count as zero.
std::uint64_t PathBytesAt(std::string_view path, std::size_t depth) {
  if (depth + 8 <= path.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, path.data() + depth, 8);
    // ASCII bytes rank as themselves; the first byte must weigh most.
    if ((word & 0x8080808080808080ULL) == 0) return BigEndian(word);
  }
  std::uint64_t bytes = 0;
  for (std::size_t i = depth; i < depth + 8; ++i) {
    bytes = bytes << 8 | (i < path.size() ? kPathByteRank[static_cast<unsigned char>(path[i])] : 0);
  }
  return bytes;
}

int ComparePathText(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  std::size_t i = FirstDifference(a.data(), b.data(), common);
  if (i == common) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return kPathByteRank[static_cast<unsigned char>(a[i])] < kPathByteRank[static_cast<unsigned char>(b[i])] ? -1 : 1;
}

}  // namespace

ManifestTable::ManifestTable(std::initializer_list<std::pair<std::string_view, ManifestEntry>> files) {
  Builder builder;
  for (const auto& [path, entry] : files) builder.Add(path, entry);
  *this = std::move(builder).Build();
}

const ManifestEntry* ManifestTable::Find(std::string_view path) const {
  std::optional<std::size_t> index = IndexOf(path);
  return index ? &m_rows[*index].Entry : nullptr;
}

std::optional<std::size_t> ManifestTable::IndexOf(std::string_view path) const {
  std::size_t low = 0, high = m_rows.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    int order = ComparePathText(PathOf(m_rows[middle]), path);
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

const ManifestEntry& ManifestTable::At(std::string_view path) const {
  const ManifestEntry* entry = Find(path);
  if (!entry) throw std::out_of_range("manifest: caminho ausente \"" + std::string(path) + "\"");
  return *entry;
}

bool ManifestTable::operator==(const ManifestTable& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

// Rows are sorted through keys of 8 path bytes at a time (most comparisons are then one integer
// comparison, where whole paths share long prefixes such as "assets/textures/"); runs of equal
// keys go on with the next 8 bytes. Equal paths are ordered by their place in the text, which is
// the order of adding, so the last of each run of equal paths is the entry added last.
void ManifestTable::SortAndDropRepeats() {
  auto strictlyBefore = [this](const Row& a, const Row& b) { return ComparePathText(PathOf(a), PathOf(b)) < 0; };
  if (std::adjacent_find(m_rows.begin(), m_rows.end(),
                         [&](const Row& a, const Row& b) { return !strictlyBefore(a, b); }) == m_rows.end()) {
    return;
  }
  std::vector<PathSortKey> keys(m_rows.size());
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i].Row = static_cast<std::uint32_t>(i);
  // Keys start after the bytes that every path shares (a top folder, often more).
  std::string_view first = PathOf(m_rows.front());
  std::size_t shared = first.size();
  for (const Row& row : m_rows) {
    std::string_view path = PathOf(row);
    shared = FirstDifference(first.data(), path.data(), std::min(shared, path.size()));
  }
  SortKeys(keys, shared);
  std::vector<Row> sorted;
  sorted.reserve(m_rows.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Row& row = m_rows[keys[i].Row];
    if (i + 1 < keys.size() && PathOf(row) == PathOf(m_rows[keys[i + 1].Row])) continue;
    sorted.push_back(row);
  }
  m_rows = std::move(sorted);
}

// Large spans go through a radix sort, a byte at a time from the lowest, skipping the bytes that
// every key shares (most of them, below a common prefix): a few passes over the keys instead of a
// comparison sort's many.
void ManifestTable::SortByBytes(std::span<PathSortKey> keys) {
  constexpr std::size_t kRadixMin = 256;
  if (keys.size() < kRadixMin) {
    std::sort(keys.begin(), keys.end(), [](const PathSortKey& a, const PathSortKey& b) { return a.Bytes < b.Bytes; });
    return;
  }
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const PathSortKey& key : keys) {
    for (int byte = 0; byte < 8; ++byte) ++counts[byte][(key.Bytes >> (8 * byte)) & 0xFF];
  }
  std::vector<PathSortKey> scratch(keys.size());
  std::span<PathSortKey> from = keys;
  std::span<PathSortKey> to(scratch);
  for (int byte = 0; byte < 8; ++byte) {
    std::array<std::size_t, 256>& count = counts[byte];
    if (count[(keys.front().Bytes >> (8 * byte)) & 0xFF] == keys.size()) continue;
    std::size_t start = 0;
    for (std::size_t& slot : count) start += std::exchange(slot, start);
    for (const PathSortKey& key : from) to[count[(key.Bytes >> (8 * byte)) & 0xFF]++] = key;
    std::swap(from, to);
  }
  if (from.data() != keys.data()) std::copy(from.begin(), from.end(), keys.begin());
}

void ManifestTable::SortKeys(std::span<PathSortKey> keys, std::size_t depth) const {
  // Rows are numbered in the order of adding.
  auto before = [this](const PathSortKey& a, const PathSortKey& b) {
    int order = ComparePathText(PathOf(m_rows[a.Row]), PathOf(m_rows[b.Row]));
    return order != 0 ? order < 0 : a.Row < b.Row;
  };
  if (keys.size() <= kSmallSort || depth > kMaxKeyDepth) {
    std::sort(keys.begin(), keys.end(), before);
    return;
  }
  bool allEqual = true;
  for (PathSortKey& key : keys) {
    key.Bytes = PathBytesAt(PathOf(m_rows[key.Row]), depth);
    allEqual = allEqual && key.Bytes == keys.front().Bytes;
  }
  if (!allEqual) SortByBytes(keys);
  for (std::size_t start = 0; start < keys.size();) {
    std::size_t end = start + 1;
    bool longer = m_rows[keys[start].Row].PathLength > depth + 8;
    while (end < keys.size() && keys[end].Bytes == keys[start].Bytes) {
      longer = longer || m_rows[keys[end].Row].PathLength > depth + 8;
      ++end;
    }
    std::span<PathSortKey> run = keys.subspan(start, end - start);
    if (run.size() > 1 && longer) {
      SortKeys(run, depth + 8);
    } else if (run.size() > 1) {
      std::sort(run.begin(), run.end(), before);
    }
    start = end;
  }
}

void ManifestTable::Builder::Reserve(std::size_t files, std::size_t pathBytes) {
  m_table.m_rows.reserve(files);
  m_table.m_paths.reserve(pathBytes);
  platform::PrepareForWrite(m_table.m_rows.data(), m_table.m_rows.capacity() * sizeof(Row));
  platform::PrepareForWrite(m_table.m_paths.data(), m_table.m_paths.capacity());
}

void ManifestTable::Builder::Add(std::string_view path, const ManifestEntry& entry) {
  if (path.size() > kMaxPathBytes) throw Error(ErrorKind::Argument, "manifest: caminho longo demais");
  Row row{};
  row.PathOffset = m_table.m_paths.size();
  row.PathLength = path.size();
  row.Entry = entry;
  m_table.m_paths.append(path);
  m_table.m_rows.push_back(row);
}

ManifestTable ManifestTable::Builder::Build() && {
  m_table.SortAndDropRepeats();
  // Reserved room that a size hint overestimated is given back when it is more than the table
  // itself: room never written to takes no memory, while giving it back copies the whole table into
  // fresh pages.
  if (m_table.m_rows.capacity() - m_table.m_rows.size() > m_table.m_rows.size()) m_table.m_rows.shrink_to_fit();
  if (m_table.m_paths.capacity() - m_table.m_paths.size() > m_table.m_paths.size()) {
    m_table.m_paths.shrink_to_fit();
  }
  return std::move(m_table);
}

}  // namespace vellmar
