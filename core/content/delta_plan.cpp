/*
 * Turns a table of block positions in an older file into an ordered list of copies and fetches.
 * Build makes a piece per block past the start, joins neighbours, gives up short copies between
 * two fetches, and cuts long fetches last. The byte counts are read back from the finished list.
 */
#include "content/delta_plan.h"

#include <fmt/format.h>

#include <algorithm>

namespace vellmar {

std::string DeltaPlan::ToString() const {
  std::string pieces;
  for (const Piece& piece : Pieces) {
    if (!pieces.empty()) pieces += ", ";
    pieces += fmt::format("{}+{}<{}", piece.Offset, piece.Length,
                          piece.OldOffset == kFetch ? std::string("fetch") : std::to_string(piece.OldOffset));
  }
  return fmt::format("DeltaPlan {{ Start = {}, Size = {}, Pieces = [{}] }}", Start, Size, pieces);
}

std::int64_t DeltaPlan::FetchBytes() const {
  std::int64_t total = 0;
  for (const Piece& piece : Pieces)
    if (piece.OldOffset == kFetch) total += piece.Length;
  return total;
}

std::size_t DeltaPlan::Requests() const {
  return static_cast<std::size_t>(
      std::count_if(Pieces.begin(), Pieces.end(), [](const Piece& piece) { return piece.OldOffset == kFetch; }));
}

// Found by subtraction, which holds because the pieces cover Start to Size without gaps.
std::int64_t DeltaPlan::CopiedBytes() const { return Size - Start - FetchBytes(); }

namespace {

/// Appends a piece, joining it to the previous one when both continue each other.
void Append(std::vector<DeltaPlan::Piece>& pieces, DeltaPlan::Piece piece) {
  // Drops what table entries past the end of the file produce, whose length is zero or less.
  if (piece.Length <= 0) return;
  if (!pieces.empty()) {
    DeltaPlan::Piece& last = pieces.back();
    bool bothFetched = last.OldOffset == DeltaPlan::kFetch && piece.OldOffset == DeltaPlan::kFetch;
    // The first test matters: a fetched piece of length 1 gives -1 + 1 = 0 and would otherwise
    // seem to continue into a copy from offset 0.
    bool contiguousCopy = last.OldOffset != DeltaPlan::kFetch && piece.OldOffset == last.OldOffset + last.Length;
    if (last.Offset + last.Length == piece.Offset && (bothFetched || contiguousCopy)) {
      last.Length += piece.Length;
      return;
    }
  }
  pieces.push_back(piece);
}

/// Turns copied pieces no longer than kMergeGap between two fetched ones into fetched bytes.
std::vector<DeltaPlan::Piece> MergeNearbyFetches(const std::vector<DeltaPlan::Piece>& pieces) {
  std::vector<DeltaPlan::Piece> merged;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    DeltaPlan::Piece piece = pieces[i];
    // Neighbours are read from the input list, so fetch, copy, fetch of 64 KiB each becomes one
    // fetch of 192 KiB. A copy at either end stays, as fetching it would save no request.
    bool between = i > 0 && i + 1 < pieces.size() && piece.OldOffset != DeltaPlan::kFetch &&
                   pieces[i - 1].OldOffset == DeltaPlan::kFetch && pieces[i + 1].OldOffset == DeltaPlan::kFetch;
    if (between && piece.Length <= DeltaPlan::kMergeGap) piece.OldOffset = DeltaPlan::kFetch;
    Append(merged, piece);
  }
  return merged;
}

}  // namespace

DeltaPlan DeltaPlan::Build(std::span<const std::int64_t> oldOffsets, std::int64_t blockSize, std::int64_t size,
                           std::int64_t start) {
  DeltaPlan plan;
  plan.Start = std::clamp<std::int64_t>(start, 0, size);
  plan.Size = size;
  std::vector<Piece> raw;
  for (std::size_t i = 0; i < oldOffsets.size(); ++i) {
    std::int64_t begin = static_cast<std::int64_t>(i) * blockSize;
    std::int64_t end = std::min(begin + blockSize, size);
    if (end <= plan.Start) continue;
    // With blocks of 65536 and a start of 100000, block 1 skips 34464 bytes, in the older file as
    // well, and leaves 31072.
    std::int64_t skip = std::max<std::int64_t>(0, plan.Start - begin);
    std::int64_t old = oldOffsets[i] < 0 ? kFetch : oldOffsets[i] + skip;
    Append(raw, Piece{begin + skip, end - begin - skip, old});
  }
  for (const Piece& piece : MergeNearbyFetches(raw)) {
    if (piece.OldOffset != kFetch) {
      plan.Pieces.push_back(piece);
      continue;
    }
    // Pushed directly, since Append would join the parts again: 2.5 MiB becomes 1, 1 and 0.5 MiB.
    for (std::int64_t done = 0; done < piece.Length; done += kMaxFetchPiece) {
      plan.Pieces.push_back(Piece{piece.Offset + done, std::min(kMaxFetchPiece, piece.Length - done), kFetch});
    }
  }
  return plan;
}

}  // namespace vellmar
