/*
 * Keeps log lines and a live progress bar apart on standard error, using one lock and a flag that
 * tells whether a bar is showing.
 */
#include "console.h"

#include <cstdio>

#include "terminal.h"

namespace vellmar::store {

Console::Console() : m_terminal(StandardErrorIsTerminal()) {}

void Console::Line(const std::string& text) {
  std::lock_guard lock(m_lock);
  ClearBar();
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void Console::Bar(const std::string& text) {
  if (!m_terminal) return;
  std::lock_guard lock(m_lock);
  std::fputs(("\r" + text + "\x1b[K").c_str(), stderr);
  std::fflush(stderr);
  m_barShown = true;
}

void Console::EndProgress() {
  std::lock_guard lock(m_lock);
  ClearBar();
}

// Callers must already hold m_lock; locking it again here would deadlock, as std::mutex is not
// recursive.
void Console::ClearBar() {
  if (!m_barShown) return;
  std::fputs("\r\x1b[K", stderr);
  m_barShown = false;
}

}  // namespace vellmar::store
