#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar::platform {

/// The entries of one folder listing, each a name with a number (a length, or a negative marker:
/// kFolder, or one of the listing's own), with every name in one buffer: a folder costs two
/// allocations instead of two per entry. Filled, then sealed once; lookups are binary searches with
/// exact comparison of names.
class ListedSizes {
 public:
  /// The number of an entry that is a folder (not a link to one).
  static constexpr std::int64_t kFolder = -1;

  void Add(std::string_view name, std::int64_t size);
  /// Orders the entries for lookups; call once, after the last Add.
  void Seal();
  /// The number given with `name`, or null when no entry has that name.
  const std::int64_t* Find(std::string_view name) const;
  std::size_t size() const { return m_entries.size(); }
  /// The names of the entries given `number`, in name order once sealed.
  std::vector<std::string> NamesWith(std::int64_t number) const;

 private:
  struct Entry {
    std::size_t Offset;
    std::size_t Length;
    std::int64_t Size;
  };
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(m_names).substr(entry.Offset, entry.Length);
  }

  std::vector<Entry> m_entries;
  std::string m_names;
};

}  // namespace vellmar::platform
