/*
 * Pins down the estimate of speed and time left in two parts: the rule TimeLeft on fixed inputs,
 * and the sampling in Add and At on made-up timestamps, so nothing waits for real time. Samples
 * carry running totals of bytes and files, not increments.
 */
#include "content/progress_estimator.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

using std::chrono::seconds;

TEST(ProgressEstimator, TimeLeftRules) {
  constexpr std::int64_t kMB = 1048576;
  // The longer of two times counts: bytes at the speed, and files at the pacing rate unless that
  // is 0. 10 MB at 50 MB/s takes 0.2 s, but 3000 files at 150 per second take 20 s, so 20 s is
  // expected; adding the two would round up to 21.
  struct Case {
    const char* name;
    double dataSeconds;
    std::int64_t speed;  // bytes per second
    std::int64_t bytes;
    std::int32_t files;
    double pacing;
    std::optional<seconds> left;
  } cases[] = {
      {"hidden before 3 s of data", 2.9, 10 * kMB, 100 * kMB, 10, 0, std::nullopt},
      {"shown from 3 s", 3, 10 * kMB, 100 * kMB, 10, 0, seconds(10)},
      {"bytes at the current speed", 20, 2 * kMB, 100 * kMB, 10, 150, seconds(50)},
      {"pacing is the bottleneck: files at the pacing rate", 20, 50 * kMB, 10 * kMB, 3000, 150, seconds(20)},
      {"pacing off: bytes only", 20, 50 * kMB, 10 * kMB, 3000, 0, seconds(1)},
      {"rounded up", 20, 3 * kMB, 10 * kMB, 1, 0, seconds(4)},
      {"never 0 s while bytes remain", 20, 100 * kMB, 1, 1, 0, seconds(1)},
      {"never 0 s while empty files remain", 20, 100 * kMB, 0, 2, 0, seconds(1)},
      {"0 s when nothing remains", 20, 100 * kMB, 0, 0, 150, seconds(0)},
      {"unknown while stalled", 20, 0, 10 * kMB, 3, 150, std::nullopt},
      {"overshoot counts as done", 20, kMB, -5, -1, 150, seconds(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressEstimator::TimeLeft(c.dataSeconds, static_cast<double>(c.speed), c.bytes, c.files, c.pacing),
              c.left);
  }
}

TEST(ProgressEstimator, SpeedIsTheAverageOfTheLastSecondsNotSinceTheStart) {
  ProgressEstimator estimator(0);
  auto start = ProgressEstimator::Clock::time_point() + std::chrono::hours(1);
  std::int64_t bytes = 0;
  // Ten seconds at 10 MB/s, then five at 1 MB/s.
  for (int second = 0; second <= 15; ++second) {
    estimator.Add(start + seconds(second), bytes, second);
    if (second == 1) {
      // One second of data is too little, and then the speed is withheld as well as the time.
      EXPECT_EQ(estimator.At(1 << 30, 100), ProgressEstimator::Estimate{});
    }
    // Added after the sample, so the last sample holds 105 MB while bytes ends at 106 MB. The
    // target 10 MB beyond that is 11 MB away, which gives 11 s at 1 MB/s; the average since the
    // start would be 7 MB/s.
    bytes += second < 10 ? 10'000'000 : 1'000'000;
  }
  ProgressEstimator::Estimate estimate = estimator.At(bytes + 10'000'000, 100);
  ASSERT_TRUE(estimate.BytesPerSecond);
  EXPECT_NEAR(*estimate.BytesPerSecond, 1'000'000, 1);
  EXPECT_EQ(estimate.Left, seconds(11));
}

}  // namespace
}  // namespace vellmar
