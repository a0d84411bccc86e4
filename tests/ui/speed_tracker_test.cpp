/*
 * Checks when download speed and time left appear, how often they change, and what clears them.
 * Each test feeds a SpeedTracker progress figures with made-up time points, so no test has to
 * wait. The tracker keeps state between calls, so the calls run in rising time order on one
 * tracker per test or case.
 */
#include "ui/speed_tracker.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kMiB = 1048576;

// The totals stay at 100 files and 100 MiB, so after n files and n MiB there are 100 - n of both
// left.
ProgressView Fetching(std::int64_t downloaded, std::int32_t fetched) {
  return {ProgressPhase::Fetch, 100, fetched, 0, 100 * kMiB, downloaded};
}

TEST(SpeedTrackerTest, ShowsNothingUntilTheEstimatorHasThreeSecondsThenRefreshesOnceASecond) {
  SpeedTracker tracker;
  SpeedTracker::Clock::time_point start{};
  std::optional<SpeedView> shown;
  // 1 MiB and one file every 100 ms: 10 MiB/s.
  for (int tick = 0; tick <= 29; ++tick) {
    // Integer division gives whole files: tick 29 is 2.9 s with 2 files done, just short of the
    // three seconds needed.
    shown =
        tracker.Update(ContentStep::Assets, Fetching(tick * kMiB / 10, tick / 10), 0, start + milliseconds(tick * 100));
    ASSERT_EQ(shown, std::nullopt) << "at " << tick * 100 << " ms";
  }
  shown = tracker.Update(ContentStep::Assets, Fetching(3 * kMiB, 3), 0, start + milliseconds(3000));
  ASSERT_TRUE(shown);
  // 3 MiB in 3 s is 1 MiB a second, and the 97 MiB left then take 97 s.
  EXPECT_NEAR(shown->BytesPerSecond, 1 * kMiB, 1);
  EXPECT_EQ(shown->SecondsLeft, 97);

  // Within the refresh the same figures stay, even when the numbers move.
  EXPECT_EQ(tracker.Update(ContentStep::Assets, Fetching(4 * kMiB, 4), 0, start + milliseconds(3500)), shown);
  EXPECT_NE(tracker.Update(ContentStep::Assets, Fetching(5 * kMiB, 5), 0, start + milliseconds(4000)), shown);
}

TEST(SpeedTrackerTest, TheTimeLeftFollowsThePacingOfTheRun) {
  // 1 MiB and one file a second of 100 MiB in 100 files: 97 s for the bytes after 3 s.
  struct Case {
    const char* name;
    double requestsPerSecond;
    std::int64_t secondsLeft;
  } cases[] = {
      {"unpaced", 0, 97},
      {"negative is unpaced", -5, 97},
      {"pacing above the file rate", 150, 97},
      {"pacing below the file rate: 97 files at 0.5 a second", 0.5, 194},
  };
  // The slower limit decides: at 150 requests a second the 97 files need under a second, so the 97
  // s for the bytes win, while at 0.5 they need 97 / 0.5 = 194 s.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpeedTracker tracker;
    SpeedTracker::Clock::time_point start{};
    std::optional<SpeedView> shown;
    for (int second = 0; second <= 3; ++second) {
      shown = tracker.Update(ContentStep::Game, Fetching(second * kMiB, second), c.requestsPerSecond,
                             start + std::chrono::seconds(second));
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->SecondsLeft, c.secondsLeft);
  }
}

TEST(SpeedTrackerTest, ANewStepOrAnotherPhaseStartsAgain) {
  struct Case {
    const char* name;
    ContentStep step;
    std::optional<ProgressView> next;
    double requestsPerSecond;
  } cases[] = {
      {"the assets step", ContentStep::Assets, Fetching(4 * kMiB, 4), 150},
      {"a new plan", ContentStep::Game, ProgressView{ProgressPhase::Fetch, 50, 0, 0, 50 * kMiB, 4 * kMiB}, 150},
      {"the plan phase", ContentStep::Game, ProgressView{ProgressPhase::Plan, 100, 0, 0, 100 * kMiB, 0}, 150},
      {"no progress", ContentStep::Game, std::nullopt, 150},
      {"another pacing", ContentStep::Game, Fetching(4 * kMiB, 4), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpeedTracker tracker;
    SpeedTracker::Clock::time_point start{};
    for (int second = 0; second <= 3; ++second) {
      tracker.Update(ContentStep::Game, Fetching(second * kMiB, second), 150, start + std::chrono::seconds(second));
    }
    // Figures must still be present one second before the changed call, or the empty result below
    // would prove nothing about the reset.
    ASSERT_TRUE(tracker.Update(ContentStep::Game, Fetching(4 * kMiB, 4), 150, start + std::chrono::seconds(4)));
    EXPECT_EQ(tracker.Update(c.step, c.next, c.requestsPerSecond, start + std::chrono::seconds(5)), std::nullopt);
  }
}

}  // namespace
}  // namespace vellmar
