#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/manifest_entry.h"

namespace vellmar {

/// One file of a manifest table, viewed in place: the path and the entry are the table's own and
/// stay valid as long as the table.
struct ManifestFile {
  std::string_view Path;
  const ManifestEntry& Entry;

  bool operator==(const ManifestFile& other) const { return Path == other.Path && Entry == other.Entry; }
};

/// The files of a manifest, one row per path in the order of AssetManifest::ComparePaths, with all
/// paths in one text and every SHA-256 as raw bytes: one allocation per table instead of several
/// per file. Lookups by path are binary searches. Immutable once built.
class ManifestTable {
 public:
  class Iterator;
  class Builder;

  /// Paths longer than this are refused by the builder (safe paths are far shorter).
  static constexpr std::size_t kMaxPathBytes = (std::size_t{1} << 20) - 1;

  ManifestTable() = default;
  /// A table of (path, entry) pairs; a path listed twice keeps its later entry.
  ManifestTable(std::initializer_list<std::pair<std::string_view, ManifestEntry>> files);

  std::size_t size() const { return m_rows.size(); }
  bool empty() const { return m_rows.empty(); }
  Iterator begin() const;
  Iterator end() const;
  /// The file at `index` of the path order.
  ManifestFile operator[](std::size_t index) const { return {PathOf(m_rows[index]), m_rows[index].Entry}; }

  /// The entry of `path` (exact comparison), or null when the table does not list it.
  const ManifestEntry* Find(std::string_view path) const;
  /// The index of `path` in the path order (exact comparison), or none when the table does not list it.
  std::optional<std::size_t> IndexOf(std::string_view path) const;
  bool Contains(std::string_view path) const { return Find(path) != nullptr; }
  /// The entry of `path`; std::out_of_range when the table does not list it.
  const ManifestEntry& At(std::string_view path) const;

  /// Same paths with the same entries.
  bool operator==(const ManifestTable& other) const;

 private:
  struct Row {
    std::uint64_t PathOffset : 44;
    std::uint64_t PathLength : 20;
    ManifestEntry Entry;
  };

  std::string_view PathOf(const Row& row) const {
    return std::string_view(m_paths.data() + row.PathOffset, static_cast<std::size_t>(row.PathLength));
  }
  struct PathSortKey {
    std::uint64_t Bytes = 0;
    std::uint32_t Row = 0;
  };
  /// Runs this short are sorted by whole paths; keys stop this deep (paths that long are rare).
  static constexpr std::size_t kSmallSort = 16;
  static constexpr std::size_t kMaxKeyDepth = 4096;

  void SortAndDropRepeats();
  void SortKeys(std::span<PathSortKey> keys, std::size_t depth) const;
  /// Orders `keys` by their Bytes alone.
  static void SortByBytes(std::span<PathSortKey> keys);

  std::vector<Row> m_rows;
  std::string m_paths;
};

/// Random access over the files of a table in path order; yields ManifestFile values.
class ManifestTable::Iterator {
 public:
  using iterator_concept = std::random_access_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = ManifestFile;
  using difference_type = std::ptrdiff_t;
  using reference = ManifestFile;

  Iterator() = default;
  Iterator(const ManifestTable* table, std::size_t index) : m_table(table), m_index(index) {}

  ManifestFile operator*() const { return (*m_table)[m_index]; }
  ManifestFile operator[](difference_type offset) const { return *(*this + offset); }

  Iterator& operator++() { return ++m_index, *this; }
  Iterator operator++(int) { return {m_table, m_index++}; }
  Iterator& operator--() { return --m_index, *this; }
  Iterator operator--(int) { return {m_table, m_index--}; }
  Iterator& operator+=(difference_type offset) { return m_index += offset, *this; }
  Iterator& operator-=(difference_type offset) { return m_index -= offset, *this; }
  friend Iterator operator+(Iterator it, difference_type offset) { return it += offset; }
  friend Iterator operator+(difference_type offset, Iterator it) { return it += offset; }
  friend Iterator operator-(Iterator it, difference_type offset) { return it -= offset; }
  friend difference_type operator-(const Iterator& a, const Iterator& b) {
    return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
  }

  bool operator==(const Iterator& other) const { return m_index == other.m_index; }
  auto operator<=>(const Iterator& other) const { return m_index <=> other.m_index; }

 private:
  const ManifestTable* m_table = nullptr;
  std::size_t m_index = 0;
};

inline ManifestTable::Iterator ManifestTable::begin() const { return {this, 0}; }
inline ManifestTable::Iterator ManifestTable::end() const { return {this, m_rows.size()}; }

/// Collects files in any order, then builds their table.
class ManifestTable::Builder {
 public:
  /// Room for `files` files whose paths take `pathBytes` bytes together.
  void Reserve(std::size_t files, std::size_t pathBytes);
  /// Adds a file; a path added again keeps its last entry. A path longer than kMaxPathBytes is an
  /// Argument error.
  void Add(std::string_view path, const ManifestEntry& entry);
  /// The files added so far, repeats included, in the order of adding.
  std::size_t Count() const { return m_table.m_rows.size(); }
  ManifestFile operator[](std::size_t index) const { return m_table[index]; }

  ManifestTable Build() &&;

 private:
  ManifestTable m_table;
};

}  // namespace vellmar
