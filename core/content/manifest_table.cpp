#include "content/manifest_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "base/error.h"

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
  std::size_t low = 0, high = m_rows.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    int order = ComparePathText(PathOf(m_rows[middle]), path);
    if (order == 0) return &m_rows[middle].Entry;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

const ManifestEntry& ManifestTable::At(std::string_view path) const {
  const ManifestEntry* entry = Find(path);
  if (!entry) throw std::out_of_range("manifest: caminho ausente \"" + std::string(path) + "\"");
  return *entry;
}

bool ManifestTable::operator==(const ManifestTable& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

// Rows arrive in the order of adding, which follows the path text: ties between equal paths are
// broken by that order, so the last of each run is the entry added last.
void ManifestTable::SortAndDropRepeats() {
  auto before = [this](const Row& a, const Row& b) {
    int order = ComparePathText(PathOf(a), PathOf(b));
    return order != 0 ? order < 0 : a.PathOffset < b.PathOffset;
  };
  auto strictlyBefore = [this](const Row& a, const Row& b) { return ComparePathText(PathOf(a), PathOf(b)) < 0; };
  if (std::adjacent_find(m_rows.begin(), m_rows.end(),
                         [&](const Row& a, const Row& b) { return !strictlyBefore(a, b); }) == m_rows.end()) {
    return;
  }
  std::sort(m_rows.begin(), m_rows.end(), before);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (i + 1 < m_rows.size() && !strictlyBefore(m_rows[i], m_rows[i + 1])) continue;
    m_rows[kept++] = m_rows[i];
  }
  m_rows.resize(kept);
}

void ManifestTable::Builder::Reserve(std::size_t files, std::size_t pathBytes) {
  m_table.m_rows.reserve(files);
  m_table.m_paths.reserve(pathBytes);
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
  // Reserved room that a size hint overestimated is given back, unless it is small.
  if (m_table.m_rows.capacity() - m_table.m_rows.size() > m_table.m_rows.size() / 4) m_table.m_rows.shrink_to_fit();
  if (m_table.m_paths.capacity() - m_table.m_paths.size() > m_table.m_paths.size() / 4) {
    m_table.m_paths.shrink_to_fit();
  }
  return std::move(m_table);
}

}  // namespace vellmar
