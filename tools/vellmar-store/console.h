#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "content/asset_sync.h"

namespace vellmar::store {

/// Standard error of the tool: whole log lines from any thread and, on a terminal, one live
/// progress bar below them that the lines never tear.
class Console {
 public:
  Console();

  /// Writes one line (safe from any thread).
  void Line(const std::string& text);
  /// Redraws the progress bar from a run's record; does nothing when standard error is not a terminal.
  void Progress(const SyncProgress& progress);
  /// Removes the bar before the program's last words.
  void EndProgress();

 private:
  void ClearBar();

  std::mutex m_lock;
  bool m_terminal;
  bool m_barShown = false;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace vellmar::store
