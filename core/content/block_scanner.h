#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "content/block_signature.h"

namespace vellmar {

/// How BlockScanner::ScanIfShared samples an older file before it scans it whole.
struct ScanSampling {
  /// Shorter older files are scanned whole without a sample.
  std::int64_t MinFileSize = std::int64_t{256} << 20;
  /// Windows spread evenly over the file, each the larger of WindowBytes and WindowBlocks blocks.
  int Windows = 16;
  std::int64_t WindowBytes = std::int64_t{4} << 20;
  std::int64_t WindowBlocks = 32;
  /// The share of the sampled bytes, in percent, that must lie in blocks found for the whole scan
  /// to go on.
  std::int64_t MinSharedPercent = 1;
};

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

  /// Scan, unless `old` shares almost nothing with the signature: windows spread evenly over it
  /// (see ScanSampling) are scanned first, and when too few of their bytes lie in blocks found, the
  /// result is none. Shared data that insertions or deletions moved is found in the windows as
  /// well as data in place, wherever in the file it lies; what the sample can miss is shared data
  /// that covers little of the older file, which would save little.
  std::optional<std::vector<std::int64_t>> ScanIfShared(const std::filesystem::path& old,
                                                        const std::stop_token& cancel = {},
                                                        const ScanSampling& sampling = {}) const;

 private:
  class Pass;

  bool Indexed(std::uint32_t checksum) const;

  const BlockSignature& m_signature;
  /// (checksum, block) of every full-size block, sorted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_index;
  /// A bit per slot of every indexed checksum (see SlotOf in the source): most offsets of an older
  /// file are ruled out by one bit test.
  std::vector<std::uint64_t> m_filter;
  int m_filterShift = 0;
  /// The indexed checksums, open-addressed: (1 << 32) | checksum per used slot, 0 for a free one.
  std::vector<std::uint64_t> m_checksums;
  int m_checksumBits = 0;
};

}  // namespace vellmar
