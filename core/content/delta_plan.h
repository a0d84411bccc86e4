#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace vellmar {

/// How a new version of a file is put together from an older one and ranged requests: a list of
/// pieces in the new file's order, each copied from the older file or fetched.
struct DeltaPlan {
  static constexpr std::int64_t kFetch = -1;

  struct Piece {
    std::int64_t Offset = 0;  ///< where the piece goes in the new file
    std::int64_t Length = 0;
    /// Where the bytes are in the older file; kFetch for bytes fetched from the server.
    std::int64_t OldOffset = kFetch;

    bool operator==(const Piece&) const = default;
  };

  /// Pieces in order, together covering the new file from Start to its end.
  std::vector<Piece> Pieces;
  /// The first byte the plan writes (what a resumed temporary file already holds comes before it).
  std::int64_t Start = 0;
  std::int64_t Size = 0;

  bool operator==(const DeltaPlan&) const = default;
  std::string ToString() const;
  friend void PrintTo(const DeltaPlan& plan, std::ostream* out) { *out << plan.ToString(); }

  /// Bytes the plan fetches from the server.
  std::int64_t FetchBytes() const;
  /// Requests the plan sends (one per fetched piece).
  std::size_t Requests() const;
  /// Bytes copied from the older file.
  std::int64_t CopiedBytes() const;

  /// Fetched runs closer than this are fetched as one, the bytes between them included: a request
  /// costs more than that many bytes of transfer.
  static constexpr std::int64_t kMergeGap = 64 << 10;
  /// Fetched pieces are at most this long, so several can be in flight and held in memory at once.
  static constexpr std::int64_t kMaxFetchPiece = 1 << 20;

  /// The plan for a file of `size` bytes in blocks of `blockSize`, where `oldOffsets[i]` is the
  /// offset of block i in the older file or a negative number when the older file lacks it; the
  /// first `start` bytes are already in place and are left out.
  static DeltaPlan Build(std::span<const std::int64_t> oldOffsets, std::int64_t blockSize, std::int64_t size,
                         std::int64_t start = 0);
};

}  // namespace vellmar
