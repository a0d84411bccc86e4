#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "content/asset_sync.h"

namespace vellmar::store {

/// Where a sync stands, as the progress reports show it.
struct SyncSnapshot {
  std::int32_t Files = 0;  ///< finished, failed ones included
  std::int32_t ToFetch = 0;
  std::int32_t Failed = 0;
  std::int64_t Bytes = 0;
  std::int64_t TotalBytes = 0;
  std::optional<double> BytesPerSecond{};
  std::optional<std::chrono::seconds> Left{};

  bool operator==(const SyncSnapshot&) const = default;
};

/// What a sync would do to a folder, without doing it.
struct SyncPlan {
  std::string Version;
  std::int32_t Files = 0;
  std::int32_t Unchanged = 0;
  std::int32_t ToAdopt = 0;  ///< right length but not recorded: hashed, then kept or fetched
  std::int32_t ToFetch = 0;
  std::int64_t FetchBytes = 0;
  std::int32_t ToDelete = 0;
  bool Checked = false;  ///< unknown files were hashed, so ToAdopt holds only matches

  bool operator==(const SyncPlan&) const = default;
};

/// The texts that `sync` reports: one JSON object per line for --json, and the English progress
/// bar and lines for people.
class SyncEvents {
 public:
  static std::string Plan(const SyncProgress& plan);
  static std::string Plan(const SyncPlan& plan);
  static std::string Progress(const SyncSnapshot& snapshot);
  static std::string Failure(std::string_view path, std::string_view error);
  /// The last event: the exit status and, when the run got that far, its counts; `error` when it failed.
  static std::string Result(int status, const std::optional<SyncResult>& result,
                            const std::optional<std::string>& error, double seconds);

  /// "12/100 files, 3.4 MB of 10.0 MB, 1.2 MB/s, 12 s left" (speed and time left only when known).
  static std::string ProgressLine(const SyncSnapshot& snapshot);
  /// A bar of `width` cells followed by ProgressLine.
  static std::string Bar(const SyncSnapshot& snapshot, int width);
  /// The dry run's report, several lines.
  static std::string PlanText(const SyncPlan& plan);
  /// "42 s", "3 min 05 s", "2 h 07 min".
  static std::string Duration(std::chrono::seconds value);
  /// The path and error of the run's log line for a file that failed for good, or none.
  static std::optional<std::pair<std::string, std::string>> FailureOf(std::string_view logLine);
};

}  // namespace vellmar::store
