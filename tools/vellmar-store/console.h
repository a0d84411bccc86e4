#pragma once

#include <mutex>
#include <string>

namespace vellmar::store {

/// Standard error of the tool: whole log lines from any thread and, on a terminal, one live
/// progress bar below them that the lines never tear.
class Console {
 public:
  Console();

  bool IsTerminal() const { return m_terminal; }
  /// Writes one line (safe from any thread).
  void Line(const std::string& text);
  /// Replaces the bar with `text`; does nothing when standard error is not a terminal.
  void Bar(const std::string& text);
  /// Removes the bar before the program's last words.
  void EndProgress();

 private:
  void ClearBar();

  std::mutex m_lock;
  bool m_terminal;
  bool m_barShown = false;
};

}  // namespace vellmar::store
