#pragma once

#include <cstdint>
#include <ostream>

#include "base/sha256_digest.h"

namespace vellmar {

/// One file of a manifest: its length and the SHA-256 of its bytes.
struct ManifestEntry {
  std::int64_t Size = 0;
  Sha256Digest Sha256;

  bool operator==(const ManifestEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ManifestEntry& entry);
void PrintTo(const ManifestEntry& entry, std::ostream* out);

}  // namespace vellmar
