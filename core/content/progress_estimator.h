#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace vellmar {

/// The current speed and the time left of a download run, from the counts of bytes and files it
/// has received so far. The speed is a moving average over the last Window of samples, not the
/// average since the start. Not thread-safe: one owner feeds and reads it.
class ProgressEstimator {
 public:
  using Clock = std::chrono::steady_clock;

  /// What to show; none while there is too little data.
  struct Estimate {
    std::optional<double> BytesPerSecond;
    std::optional<std::chrono::seconds> Left;

    bool operator==(const Estimate&) const = default;
  };

  static constexpr std::chrono::seconds kWindow{5};
  /// Speed and time left stay hidden until the samples span this long.
  static constexpr std::chrono::seconds kWarmUp{3};

  /// `requestsPerSecond` is the run's request pacing (0 or less: unpaced).
  explicit ProgressEstimator(double requestsPerSecond = 0);

  /// Records the totals reached at `now`: bytes and files received since the start. The first
  /// sample starts the clock of the warm-up.
  void Add(Clock::time_point now, std::int64_t doneBytes, std::int32_t doneFiles);

  /// The estimate at the last sample for a run of `totalBytes` in `totalFiles`.
  Estimate At(std::int64_t totalBytes, std::int32_t totalFiles) const;

  /// The time left: the remaining bytes at `bytesPerSecond` or, when the pacing allows fewer files
  /// than that, the remaining files at `requestsPerSecond`, whichever takes longer; rounded up to
  /// whole seconds and at least 1 s while anything remains. None before `seconds` of data reach the
  /// warm-up, or while bytes remain and the speed is 0.
  static std::optional<std::chrono::seconds> TimeLeft(double seconds, double bytesPerSecond,
                                                      std::int64_t remainingBytes, std::int32_t remainingFiles,
                                                      double requestsPerSecond);

 private:
  struct Sample {
    Clock::time_point At;
    std::int64_t Bytes = 0;
    std::int32_t Files = 0;
  };

  double m_requestsPerSecond;
  std::optional<Clock::time_point> m_start;
  std::deque<Sample> m_samples;
};

}  // namespace vellmar
