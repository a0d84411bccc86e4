#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console.h"
#include "content/asset_sync.h"
#include "content/progress_estimator.h"
#include "sync_events.h"

namespace vellmar::store {

/// How `sync` reports: a live bar (terminal), a line every 5 s (anything else), JSON lines on
/// standard output, or errors only.
enum class ReportMode { Bar, Lines, Json, Quiet };

/// Reports one sync run in its mode. The run's log lines go to standard error (in Quiet mode only
/// the files that failed); progress is sampled by a background ticker, so the speed keeps falling while a transfer
/// stalls. Log and Progress may be called from any thread.
class SyncReporter {
 public:
  SyncReporter(Console& console, ReportMode mode, double requestsPerSecond);
  ~SyncReporter();
  SyncReporter(const SyncReporter&) = delete;
  SyncReporter& operator=(const SyncReporter&) = delete;

  /// The mode for the --json and -q flags and the kind of standard error.
  static ReportMode ModeFor(bool json, bool quiet, bool terminal);

  void Log(const std::string& line);
  void Progress(const SyncProgress& progress);
  /// A JSON line on standard output in Json mode; nothing otherwise.
  void Event(const std::string& json);
  /// Stops the ticker and removes the bar; idempotent.
  void Finish();
  /// The run's last words: in Json mode the result event (with `error`) and, after a failure, `text` on
  /// standard error; otherwise `text` on standard error unless it is empty.
  void End(int status, const std::optional<SyncResult>& result, const std::optional<std::string>& error,
           const std::string& text);

 private:
  void Tick(std::stop_token stop);
  SyncSnapshot Snapshot();

  Console& m_console;
  const ReportMode m_mode;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::mutex m_lock;
  std::optional<SyncProgress> m_latest;
  ProgressEstimator m_estimator;
  std::mutex m_outLock;
  std::jthread m_ticker;
};

}  // namespace vellmar::store
