/*
 * Turns running totals into a speed and a time left. Add queues a total and drops those the window
 * no longer needs; At divides the difference between the oldest and newest kept totals by their
 * time apart and hands that speed to TimeLeft. TimeLeft reads no member state, so it also works
 * alone.
 */
#include "content/progress_estimator.h"

#include <algorithm>
#include <cmath>

namespace vellmar {

ProgressEstimator::ProgressEstimator(double requestsPerSecond) : m_requestsPerSecond(requestsPerSecond) {}

void ProgressEstimator::Add(Clock::time_point now, std::int64_t doneBytes, std::int32_t doneFiles) {
  if (!m_start) m_start = now;
  // Samples at 0, 2, 4, 6 and 8 s: adding the last drops only the one at 0, so the queue spans 6
  // s.
  m_samples.push_back({now, doneBytes, doneFiles});
  // Keep one sample at or before the window's start so that the average spans the whole window.
  while (m_samples.size() > 2 && now - m_samples[1].At >= kWindow) m_samples.pop_front();
}

ProgressEstimator::Estimate ProgressEstimator::At(std::int64_t totalBytes, std::int32_t totalFiles) const {
  if (m_samples.size() < 2) return {};
  const Sample& first = m_samples.front();
  const Sample& last = m_samples.back();
  // Warm-up counts from the very first sample, which trimming leaves alone.
  double seconds = std::chrono::duration<double>(last.At - *m_start).count();
  if (seconds < static_cast<double>(kWarmUp.count())) return {};
  double span = std::chrono::duration<double>(last.At - first.At).count();
  // Samples taken at the same instant would divide by zero.
  if (span <= 0) return {};
  double speed = static_cast<double>(last.Bytes - first.Bytes) / span;
  Estimate estimate;
  estimate.BytesPerSecond = std::max(0.0, speed);
  estimate.Left = TimeLeft(seconds, *estimate.BytesPerSecond, totalBytes - last.Bytes, totalFiles - last.Files,
                           m_requestsPerSecond);
  return estimate;
}

std::optional<std::chrono::seconds> ProgressEstimator::TimeLeft(double seconds, double bytesPerSecond,
                                                                std::int64_t remainingBytes,
                                                                std::int32_t remainingFiles, double requestsPerSecond) {
  if (seconds < static_cast<double>(kWarmUp.count())) return std::nullopt;
  remainingBytes = std::max<std::int64_t>(0, remainingBytes);
  remainingFiles = std::max(0, remainingFiles);
  if (remainingBytes == 0 && remainingFiles == 0) return std::chrono::seconds(0);
  double byteTime = 0;
  if (remainingBytes > 0) {
    if (bytesPerSecond <= 0) return std::nullopt;
    byteTime = static_cast<double>(remainingBytes) / bytesPerSecond;
  }
  // Every file costs one paced request, however small it is.
  double fileTime = requestsPerSecond > 0 ? remainingFiles / requestsPerSecond : 0;
  // 10 MB at 4 MB/s take 2.5 s, 12 files at 4 per second take 3 s: the result is 3.
  double left = std::ceil(std::max(byteTime, fileTime));
  if (!std::isfinite(left)) return std::nullopt;
  // The cap (1000 hours) comes before the cast, which a huge double would overflow.
  return std::chrono::seconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(left, 3.6e6))));
}

}  // namespace vellmar
