/*
 * Feeds each progress record to an estimator and holds its figures steady between refreshes.
 */
#include "ui/speed_tracker.h"

#include <algorithm>

namespace vellmar {

std::optional<SpeedView> SpeedTracker::Update(ContentStep step, const std::optional<ProgressView>& progress,
                                              double requestsPerSecond, Clock::time_point now) {
  if (!progress || progress->Phase != ProgressPhase::Fetch) {
    m_run.reset();
    m_shown.reset();
    return std::nullopt;
  }
  // Negative pacing becomes 0, so differing negative values do not count as a new run and restart
  // the estimate.
  Run run{step, progress->ToFetch, progress->FetchBytes, std::max(0.0, requestsPerSecond)};
  if (m_run != run) {
    m_run = run;
    m_estimator = ProgressEstimator(run.RequestsPerSecond);
    m_shown.reset();
  }
  // A failed file needs no more requests: it counts as done for the time left.
  m_estimator.Add(now, progress->DownloadedBytes, progress->Fetched + progress->Failed);
  if (m_shown && now - m_shownAt < kRefresh) return m_shown;
  ProgressEstimator::Estimate estimate = m_estimator.At(progress->FetchBytes, progress->ToFetch);
  // Without a speed yet, the earlier figures stay and m_shownAt is left alone, so the next record
  // tries again at once.
  if (!estimate.BytesPerSecond) return m_shown;
  std::optional<std::int64_t> left;
  if (estimate.Left) left = estimate.Left->count();
  m_shown = SpeedView{*estimate.BytesPerSecond, left};
  m_shownAt = now;
  return m_shown;
}

}  // namespace vellmar
