/*
 * Shows a running sync on the console or as JSON lines on standard output, in one of four modes.
 * Callbacks store the latest progress, and a ticker thread samples it and prints at the pace of
 * the mode. `m_lock` guards that progress and the estimator, while `m_outLock` keeps JSON lines
 * whole. `End` stops the ticker before it writes the closing event.
 */
#include "sync_reporter.h"

#include <cstdio>

#include "base/cancellation.h"

namespace vellmar::store {

namespace {

using namespace std::chrono_literals;

constexpr auto kSampleEvery = 250ms;
constexpr auto kJsonEvery = 1s;
constexpr auto kLineEvery = 5s;
constexpr int kBarWidth = 24;

}  // namespace

SyncReporter::SyncReporter(Console& console, ReportMode mode, double requestsPerSecond)
    : m_console(console), m_mode(mode), m_estimator(requestsPerSecond) {
  // Quiet mode starts no thread, which is why `Finish` has to test `joinable`.
  if (mode != ReportMode::Quiet) m_ticker = std::jthread([this](std::stop_token stop) { Tick(stop); });
}

SyncReporter::~SyncReporter() { Finish(); }

ReportMode SyncReporter::ModeFor(bool json, bool quiet, bool terminal) {
  if (json) return ReportMode::Json;
  if (quiet) return ReportMode::Quiet;
  return terminal ? ReportMode::Bar : ReportMode::Lines;
}

// A line reporting a failed file also becomes a JSON event, and it is the only kind of line that
// quiet mode still prints.
void SyncReporter::Log(const std::string& line) {
  std::optional<std::pair<std::string, std::string>> failure = SyncEvents::FailureOf(line);
  if (failure) Event(SyncEvents::Failure(failure->first, failure->second));
  if (m_mode != ReportMode::Quiet || failure) m_console.Line(line);
}

void SyncReporter::Progress(const SyncProgress& progress) {
  {
    std::lock_guard lock(m_lock);
    m_latest = progress;
  }
  // Runs after `m_lock` is released, so the ticker is not held up while standard output is
  // written.
  if (progress.Phase == "plan") Event(SyncEvents::Plan(progress));
}

void SyncReporter::Event(const std::string& json) {
  if (m_mode != ReportMode::Json) return;
  std::lock_guard lock(m_outLock);
  std::fputs((json + "\n").c_str(), stdout);
  // Flushed per line, so that a program reading a pipe sees each event at once.
  std::fflush(stdout);
}

// Can run twice, from `End` and from the destructor: after the first join the thread is no longer
// joinable.
void SyncReporter::Finish() {
  if (m_ticker.joinable()) {
    m_ticker.request_stop();
    m_ticker.join();
  }
  m_console.EndProgress();
}

void SyncReporter::End(int status, const std::optional<SyncResult>& result, const std::optional<std::string>& error,
                       const std::string& text) {
  // Joining the ticker first ensures that no progress event or bar follows the result.
  Finish();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  Event(SyncEvents::Result(status, result, error, seconds));
  if (m_mode == ReportMode::Json) {
    // Standard output already has the result event; the console adds the readable text, hint
    // included, only on failure.
    if (error) m_console.Line(text);
    return;
  }
  if (m_mode == ReportMode::Quiet && status == 0) return;
  if (!text.empty()) m_console.Line(text);
}

SyncSnapshot SyncReporter::Snapshot() {
  std::lock_guard lock(m_lock);
  SyncSnapshot snapshot;
  if (!m_latest) return snapshot;
  snapshot.Files = m_latest->Fetched;
  snapshot.ToFetch = m_latest->ToFetch;
  snapshot.Failed = m_latest->Failed;
  snapshot.Bytes = m_latest->DownloadedBytes;
  snapshot.TotalBytes = m_latest->FetchBytes;
  // The estimator starts with the downloads, not with the manifest fetch and the classification.
  if (m_latest->Phase == "plan" && m_latest->ToFetch == 0) return snapshot;
  // Each call feeds the estimator one sample, so the speed depends on `Tick` calling at a steady
  // pace.
  m_estimator.Add(std::chrono::steady_clock::now(), snapshot.Bytes, snapshot.Files);
  ProgressEstimator::Estimate estimate = m_estimator.At(snapshot.TotalBytes, snapshot.ToFetch);
  snapshot.BytesPerSecond = estimate.BytesPerSecond;
  snapshot.Left = estimate.Left;
  return snapshot;
}

void SyncReporter::Tick(std::stop_token stop) {
  auto lastJson = std::chrono::steady_clock::now();
  auto lastLine = lastJson;
  while (WaitFor(stop, kSampleEvery)) {
    bool started = false;
    {
      std::lock_guard lock(m_lock);
      started = m_latest.has_value() && m_latest->Phase != "done";
    }
    if (!started) continue;
    // Sampled every 250 ms even when no output is due, so the estimator gets its data; the 1 s and
    // 5 s limits below only thin out the printing.
    SyncSnapshot snapshot = Snapshot();
    auto now = std::chrono::steady_clock::now();
    switch (m_mode) {
      case ReportMode::Bar: m_console.Bar(SyncEvents::Bar(snapshot, kBarWidth)); break;
      case ReportMode::Lines:
        if (now - lastLine < kLineEvery) break;
        lastLine = now;
        m_console.Line("progress: " + SyncEvents::ProgressLine(snapshot));
        break;
      case ReportMode::Json:
        if (now - lastJson < kJsonEvery) break;
        lastJson = now;
        Event(SyncEvents::Progress(snapshot));
        break;
      case ReportMode::Quiet: break;
    }
  }
}

}  // namespace vellmar::store
