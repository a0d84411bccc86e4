#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <utility>
#include <vector>

#include "content/block_signature.h"

namespace vellmar {

/// Finds the blocks of a signature in an older file: the rolling checksum is tried at every byte
/// offset, so data moved by insertions and deletions is found as well as data in place.
class BlockScanner {
 public:
  explicit BlockScanner(const BlockSignature& signature);

  /// Marks a block that no offset of the older file holds.
  static constexpr std::int64_t kMissing = -1;

  /// For every block of the signature, the offset in `old` of bytes with its checksum and strong
  /// hash, or kMissing. Raises an Io error when `old` cannot be read, CancelledError when `cancel`
  /// fires.
  std::vector<std::int64_t> Scan(const std::filesystem::path& old, const std::stop_token& cancel = {}) const;

 private:
  class Pass;

  bool Indexed(std::uint32_t checksum) const;

  const BlockSignature& m_signature;
  /// (checksum, block) of every full-size block, sorted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_index;
  /// One bit per hashed checksum: most offsets are ruled out without a search of the index.
  std::vector<std::uint64_t> m_filter;
  int m_filterShift = 0;
};

}  // namespace vellmar
