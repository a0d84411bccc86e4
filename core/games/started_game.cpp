/*
 * Follows a started client until it shows a window, exits or the caller cancels, and turns the
 * outcome and the start into text. WatchAsync polls the process that the constructor moved into
 * shared ownership.
 */
#include "games/started_game.h"

#include <fmt/format.h>

#include "base/cancellation.h"
#include "base/paths.h"
#include "base/text.h"

namespace vellmar {

std::string_view NameOf(GameWatchEnd end) {
  switch (end) {
    case GameWatchEnd::WindowShown: return "WindowShown";
    case GameWatchEnd::Exited: return "Exited";
    case GameWatchEnd::Cancelled: return "Cancelled";
  }
  return "?";
}

std::string GameWatch::ToString() const {
  return fmt::format("GameWatch {{ End = {}, ExitCode = {} }}", NameOf(End), ExitCode);
}

StartedGame::StartedGame(platform::Process process)
    : m_process(std::make_shared<platform::Process>(std::move(process))) {}

GameWatch StartedGame::WatchAsync(const std::stop_token& cancel, std::chrono::milliseconds windowWait,
                                  std::chrono::milliseconds step) const {
  auto deadline = std::chrono::steady_clock::now() + windowWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Tested before the window, so a process that is already gone yields its exit code.
    if (m_process->HasExited()) return {GameWatchEnd::Exited, m_process->Wait()};
    if (platform::HasVisibleWindow(m_process->Id()) == true) break;
    if (!WaitFor(cancel, step)) return {GameWatchEnd::Cancelled, 0};
  }
  // Reached through a visible window or the deadline, so a slow client also counts as shown; a
  // zero windowWait never enters the loop.
  return {GameWatchEnd::WindowShown, 0};
}

std::string StartedGame::StartLine(const platform::ProcessStartInfo& info, int id) {
  return "[launcher] jogo aberto: " + PathToUtf8(info.Program) + " " + Join(info.Arguments, " ") + " (pid " +
         std::to_string(id) + ")";
}

}  // namespace vellmar
