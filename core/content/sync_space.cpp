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

}  // namespace

std::int64_t SyncSpace::Needed(std::span<const PlannedWrite> writes, std::int32_t concurrency) {
  std::int64_t needed = 0;
  std::vector<std::int64_t> beside;
  beside.reserve(writes.size());
  for (const PlannedWrite& write : writes) {
    needed = SaturatingAdd(needed, std::max<std::int64_t>(0, Remaining(write) - write.Existing));
    beside.push_back(std::min(Remaining(write), write.Existing));
  }
  // Downloads start in path order, not by size, so any `concurrency` of them may overlap: the
  // largest ones bound every such moment.
  auto inFlight = std::min<std::size_t>(beside.size(), static_cast<std::size_t>(std::max(concurrency, 1)));
  std::partial_sort(beside.begin(), beside.begin() + static_cast<std::ptrdiff_t>(inFlight), beside.end(),
                    std::greater<>());
  for (std::size_t i = 0; i < inFlight; ++i) needed = SaturatingAdd(needed, beside[i]);
  return needed;
}

std::int32_t SyncSpace::FittingConcurrency(std::span<const PlannedWrite> writes, std::int32_t concurrency,
                                           std::optional<std::int64_t> free) {
  concurrency = std::max(concurrency, 1);
  if (!free || Needed(writes, concurrency) <= *free) return concurrency;
  std::int32_t fitting = 0;
  while (fitting < concurrency && Needed(writes, fitting + 1) <= *free) ++fitting;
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
