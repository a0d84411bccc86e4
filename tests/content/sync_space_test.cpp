/*
 * Checks, through tables of cases, how SyncSpace turns planned writes and a download limit into
 * bytes of disk space. Needed gives the figure, ShortageOf sets it against the free space, and
 * FittingConcurrency picks a limit at which the figure fits. Two sums make up the expected
 * figures: the growth of the whole plan, and what the largest downloads in flight hold beside the
 * older files they replace. Free space that could not be read is an empty optional and passes as
 * enough.
 */
#include "content/sync_space.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vellmar {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

/// `count` files of `size` bytes, each replacing an older file of `existing` bytes.
std::vector<PlannedWrite> Rewrites(int count, std::int64_t size, std::int64_t existing) {
  // The third member of PlannedWrite is left to its default, so no file here starts with a partial
  // download. An `existing` of 0 turns the rewrites into new files.
  return std::vector<PlannedWrite>(static_cast<std::size_t>(count), PlannedWrite{.Size = size, .Existing = existing});
}

// Growth counts for each file, in flight or not, because it stays on disk: two files going from
// 100 to 300 add 400, and one in flight holds 100 more, which makes 500. Bytes already downloaded
// come off, so 100 with 40 present needs 60. A limit of 0 counts as 1.
TEST(SyncSpace, CountsWhatThePlanAddsAndWhatItsDownloadsHoldBesideTheOlderFiles) {
  // Adding the two kMax writes would overflow a signed 64-bit sum, which is undefined behaviour,
  // so the expected result stops at kMax.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* Name;
    std::vector<PlannedWrite> Writes;
    std::int32_t Concurrency;
    std::int64_t Expected;
  } cases[] = {
      {"empty plan", {}, 32, 0},
      {"new files take their size, and nothing beside an older file", {{100, 0, 0}, {50, 0, 0}}, 32, 150},
      {"a same-size rewrite needs only the downloads in flight", Rewrites(4, 100, 100), 2, 200},
      {"every rewrite in flight at once", Rewrites(4, 100, 100), 32, 400},
      {"a file that grows adds its growth and holds its older size in flight", {{300, 100, 0}}, 1, 300},
      {"growth counts for files not in flight too", {{300, 100, 0}, {300, 100, 0}}, 1, 500},
      {"a file that shrinks frees nothing before it is done", {{100, 300, 0}}, 1, 100},
      {"a partial new file needs only the rest", {{100, 0, 40}}, 1, 60},
      {"a partial rewrite holds only the rest beside its older file", {{100, 100, 40}}, 1, 60},
      {"the largest downloads bound the moment in flight", {{10, 10, 0}, {50, 50, 0}, {30, 30, 0}}, 2, 80},
      {"no concurrency still downloads one at a time", {{10, 10, 0}, {50, 50, 0}}, 0, 50},
      {"sums never wrap", {{kMax, 0, 0}, {kMax, kMax, 0}}, 2, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SyncSpace::Needed(c.Writes, c.Concurrency), c.Expected);
  }
}

// Sixteen rewrites of 128 KiB at four a time hold 512 KiB and fit in 1 MiB, while all sixteen at
// once hold 2 MiB. New files need the 2 MiB at either limit. A need equal to the free space is no
// shortage.
TEST(SyncSpace, AShortageNamesWhatIsNeededAndWhatIsFree) {
  struct Case {
    const char* Name;
    std::vector<PlannedWrite> Writes;
    std::int32_t Concurrency;
    std::optional<std::int64_t> Free;
    std::optional<SpaceShortage> Expected;
  } cases[] = {
      {"2 MiB rewritten with 1 MiB free, four at a time", Rewrites(16, 128 * kKiB, 128 * kKiB), 4, kMiB, std::nullopt},
      {"2 MiB rewritten with 1 MiB free, all at once", Rewrites(16, 128 * kKiB, 128 * kKiB), 32, kMiB,
       SpaceShortage{2 * kMiB, kMiB}},
      {"2 MiB of new files with 1 MiB free", Rewrites(16, 128 * kKiB, 0), 4, kMiB, SpaceShortage{2 * kMiB, kMiB}},
      {"exactly enough", {{100, 0, 0}}, 1, 100, std::nullopt},
      {"one byte short", {{100, 0, 0}}, 1, 99, SpaceShortage{100, 99}},
      {"free space unknown", {{100, 0, 0}}, 1, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SyncSpace::ShortageOf(c.Writes, c.Concurrency, c.Free), c.Expected);
  }
}

// With 1 MiB free, eight rewrites of 128 KiB fit exactly, so 32 drops to 8. When everything fits,
// the limit comes back as given, not cut to the 16 files. A result of 0 means that not even one
// download at a time fits, so callers must tell it from a limit.
TEST(SyncSpace, ANearlyFullDiskRunsFewerDownloadsAtOnceInsteadOfRefusing) {
  struct Case {
    const char* Name;
    std::vector<PlannedWrite> Writes;
    std::int32_t Concurrency;
    std::optional<std::int64_t> Free;
    std::int32_t Expected;
  } cases[] = {
      {"2 MiB rewritten with 1 MiB free: eight of 128 KiB at a time", Rewrites(16, 128 * kKiB, 128 * kKiB), 32, kMiB,
       8},
      {"two 1 MiB files rewritten with 1 MiB free: one at a time", Rewrites(2, kMiB, kMiB), 32, kMiB, 1},
      {"everything fits", Rewrites(16, 128 * kKiB, 128 * kKiB), 32, 4 * kMiB, 32},
      {"free space unknown", Rewrites(16, 128 * kKiB, 128 * kKiB), 32, std::nullopt, 32},
      {"new files that do not fit even one at a time", Rewrites(16, 128 * kKiB, 0), 32, kMiB, 0},
      {"one rewrite larger than the free space", Rewrites(1, 2 * kMiB, 2 * kMiB), 32, kMiB, 0},
      {"no concurrency still downloads one at a time", Rewrites(2, 10, 10), 0, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SyncSpace::FittingConcurrency(c.Writes, c.Concurrency, c.Free), c.Expected);
  }
}

}  // namespace
}  // namespace vellmar
