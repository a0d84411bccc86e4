/*
 * Stores folder entries as offsets into one growing string, which stay valid when it reallocates;
 * sorting moves only the entries, and the binary search relies on that order.
 */
#include "platform/listed_sizes.h"

#include <algorithm>

namespace vellmar::platform {

void ListedSizes::Add(std::string_view name, std::int64_t size) {
  // Must precede the append, as the old buffer length is the name's offset: "ab" then "cde" get 0
  // and 2.
  m_entries.push_back({m_names.size(), name.size(), size});
  m_names.append(name);
}

void ListedSizes::Seal() {
  std::sort(m_entries.begin(), m_entries.end(),
            [this](const Entry& a, const Entry& b) { return NameOf(a) < NameOf(b); });
}

const std::int64_t* ListedSizes::Find(std::string_view name) const {
  auto found = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                [this](const Entry& entry, std::string_view wanted) { return NameOf(entry) < wanted; });
  // The search stops at the first name not below the wanted one, which may be another name or the
  // end. The pointer lasts until the entries next change.
  return found != m_entries.end() && NameOf(*found) == name ? &found->Size : nullptr;
}

std::vector<std::string> ListedSizes::NamesWith(std::int64_t number) const {
  std::vector<std::string> names;
  for (const Entry& entry : m_entries) {
    if (entry.Size == number) names.emplace_back(NameOf(entry));
  }
  return names;
}

}  // namespace vellmar::platform
