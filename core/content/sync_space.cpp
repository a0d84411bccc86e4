#include "content/sync_space.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "base/checked_math.h"

namespace vellmar {

namespace {

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  return CheckedAdd(a, b).value_or(std::numeric_limits<std::int64_t>::max());
}

// What the file still has to receive into its temporary file.
std::int64_t Remaining(const PlannedWrite& write) { return std::max<std::int64_t>(0, write.Size - write.Partial); }

/// What a plan adds for good, and the largest amounts its downloads hold beside their older files
/// (at most `concurrency` of them, largest first).
struct PlanSpace {
  std::int64_t Added = 0;
  std::vector<std::int64_t> LargestBeside;

  /// What must be free with `inFlight` downloads at once (at most LargestBeside's size are counted).
  std::int64_t With(std::size_t inFlight) const {
    std::int64_t needed = Added;
    for (std::size_t i = 0; i < std::min(inFlight, LargestBeside.size()); ++i) {
      needed = SaturatingAdd(needed, LargestBeside[i]);
    }
    return needed;
  }
};

PlanSpace SpaceOf(std::span<const PlannedWrite> writes, std::int32_t concurrency) {
  PlanSpace space;
  std::vector<std::int64_t> beside;
  beside.reserve(writes.size());
  for (const PlannedWrite& write : writes) {
    space.Added = SaturatingAdd(space.Added, std::max<std::int64_t>(0, Remaining(write) - write.Existing));
    beside.push_back(std::min(Remaining(write), write.Existing));
  }
  // Downloads start in path order, not by size, so any `concurrency` of them may overlap: the
  // largest ones bound every such moment.
  auto inFlight = std::min<std::size_t>(beside.size(), static_cast<std::size_t>(std::max(concurrency, 1)));
  std::partial_sort(beside.begin(), beside.begin() + static_cast<std::ptrdiff_t>(inFlight), beside.end(),
                    std::greater<>());
  beside.resize(inFlight);
  space.LargestBeside = std::move(beside);
  return space;
}

}  // namespace

std::int64_t SyncSpace::Needed(std::span<const PlannedWrite> writes, std::int32_t concurrency) {
  PlanSpace space = SpaceOf(writes, concurrency);
  return space.With(space.LargestBeside.size());
}

std::int32_t SyncSpace::FittingConcurrency(std::span<const PlannedWrite> writes, std::int32_t concurrency,
                                           std::optional<std::int64_t> free) {
  concurrency = std::max(concurrency, 1);
  if (!free) return concurrency;
  const PlanSpace space = SpaceOf(writes, concurrency);
  // Fewer files than downloads: every further download holds nothing, so all of them fit alike.
  if (space.With(space.LargestBeside.size()) <= *free) return concurrency;
  std::int32_t fitting = 0;
  while (fitting < concurrency && space.With(static_cast<std::size_t>(fitting) + 1) <= *free) ++fitting;
  return fitting;
}

std::optional<SpaceShortage> SyncSpace::ShortageOf(std::span<const PlannedWrite> writes, std::int32_t concurrency,
                                                   std::optional<std::int64_t> free) {
  if (!free) return std::nullopt;
  std::int64_t needed = Needed(writes, concurrency);
  if (needed <= *free) return std::nullopt;
  return SpaceShortage{needed, *free};
}

}  // namespace vellmar
