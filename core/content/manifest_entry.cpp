/*
 * Prints a manifest entry's size and digest on one line, for streams and for GoogleTest's PrintTo
 * lookup.
 */
#include "content/manifest_entry.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const ManifestEntry& entry) {
  return out << "ManifestEntry { Size = " << entry.Size << ", Sha256 = " << entry.Sha256 << " }";
}

void PrintTo(const ManifestEntry& entry, std::ostream* out) { *out << entry; }

}  // namespace vellmar
