#pragma once

#include <chrono>
#include <optional>

#include "content/progress_estimator.h"
#include "games/content_result.h"
#include "ui/screen_state.h"

namespace vellmar {

/// Turns the progress records of the running download into the speed and time left the window
/// shows: one estimator per download (a new step or plan starts a new one), shown once it has
/// enough data and refreshed once a second so that the figures stay readable.
class SpeedTracker {
 public:
  using Clock = ProgressEstimator::Clock;

  static constexpr std::chrono::seconds kRefresh{1};

  /// Feeds `progress` of `step`, made under the request pacing `requestsPerSecond` (0 or less:
  /// unpaced), at `now` and returns what to show: none outside the fetch phase or before the
  /// estimator shows a speed; otherwise the last shown figures until kRefresh passed.
  std::optional<SpeedView> Update(ContentStep step, const std::optional<ProgressView>& progress,
                                  double requestsPerSecond, Clock::time_point now);

 private:
  struct Run {
    ContentStep Step = ContentStep::Game;
    std::int32_t ToFetch = 0;
    std::int64_t FetchBytes = 0;
    double RequestsPerSecond = 0;

    bool operator==(const Run&) const = default;
  };

  std::optional<Run> m_run;
  ProgressEstimator m_estimator;
  std::optional<SpeedView> m_shown;
  Clock::time_point m_shownAt;
};

}  // namespace vellmar
