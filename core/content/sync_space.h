#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "content/asset_sync.h"

namespace vellmar {

/// One file that a sync run is about to write.
struct PlannedWrite {
  /// The manifest size of the new content.
  std::int64_t Size = 0;
  /// The length of the file at its path that the new content replaces; 0 when there is none.
  std::int64_t Existing = 0;
  /// What an earlier attempt already wrote to its temporary file; 0 when there is none, or when it is
  /// longer than Size (the download then starts over).
  std::int64_t Partial = 0;

  bool operator==(const PlannedWrite&) const = default;
};

/// The disk space a sync run needs before its downloads start. Each download grows a temporary file
/// beside the file it replaces and frees the older file only when it moves over it, so the run needs
/// what its files add for good plus, at the worst moment, what the downloads in flight hold beside
/// their older versions.
class SyncSpace {
 public:
  /// The bytes that must be free to write `writes` with at most `concurrency` (at least 1) downloads at
  /// once: the sum of what each file adds for good (Size less Existing less Partial; a file that
  /// shrinks gives its space back only once it is done and counts 0), plus the sum of the
  /// `concurrency` largest amounts that a file in flight holds beside its older version (what is left to
  /// download, at most Existing). Saturates at the largest 64-bit value.
  static std::int64_t Needed(std::span<const PlannedWrite> writes, std::int32_t concurrency);

  /// How many downloads may run at once so that Needed fits into `free`: `concurrency` (at least 1)
  /// when `free` is unknown or everything fits, fewer on a disk that is nearly full, and 0 when not
  /// even one download at a time fits.
  static std::int32_t FittingConcurrency(std::span<const PlannedWrite> writes, std::int32_t concurrency,
                                         std::optional<std::int64_t> free);

  /// The shortage when `free` is known and smaller than Needed; none otherwise.
  static std::optional<SpaceShortage> ShortageOf(std::span<const PlannedWrite> writes, std::int32_t concurrency,
                                                 std::optional<std::int64_t> free);
};

}  // namespace vellmar
