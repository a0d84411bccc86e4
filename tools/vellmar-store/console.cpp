#include "console.h"

#include <fmt/format.h>

#include <cstdio>

#include "base/text.h"
#include "terminal.h"

namespace vellmar::store {

Console::Console() : m_terminal(StandardErrorIsTerminal()), m_start(std::chrono::steady_clock::now()) {}

void Console::Line(const std::string& text) {
  std::lock_guard lock(m_lock);
  ClearBar();
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void Console::Progress(const SyncProgress& progress) {
  if (!m_terminal || progress.Phase == "plan") return;
  std::lock_guard lock(m_lock);
  auto now = std::chrono::steady_clock::now();
  if (progress.Phase != "done" && now - m_lastDraw < std::chrono::milliseconds(100)) return;
  m_lastDraw = now;
  double seconds = std::max(0.001, std::chrono::duration<double>(now - m_start).count());
  double rate = static_cast<double>(progress.DownloadedBytes) / seconds;
  double fraction = progress.FetchBytes > 0 ? static_cast<double>(progress.DownloadedBytes) / progress.FetchBytes : 1;
  fraction = std::clamp(fraction, 0.0, 1.0);
  constexpr int kWidth = 30;
  int filled = static_cast<int>(fraction * kWidth);
  std::string left = "--";
  if (rate > 0 && progress.FetchBytes > progress.DownloadedBytes) {
    auto remaining = static_cast<int>((progress.FetchBytes - progress.DownloadedBytes) / rate);
    left = fmt::format("{}:{:02}", remaining / 60, remaining % 60);
  }
  std::string bar =
      fmt::format("\r[{}{}] {}/{} arquivos  {} / {}  {}/s  faltam {}\x1b[K", std::string(filled, '#'),
                  std::string(kWidth - filled, '.'), progress.Fetched, progress.ToFetch, Mb(progress.DownloadedBytes),
                  Mb(progress.FetchBytes), Mb(static_cast<std::int64_t>(rate)), left);
  std::fputs(bar.c_str(), stderr);
  std::fflush(stderr);
  m_barShown = true;
}

void Console::EndProgress() {
  std::lock_guard lock(m_lock);
  ClearBar();
}

void Console::ClearBar() {
  if (!m_barShown) return;
  std::fputs("\r\x1b[K", stderr);
  m_barShown = false;
}

}  // namespace vellmar::store
