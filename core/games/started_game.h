#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace vellmar {

/// How the watch of a started client ended.
enum class GameWatchEnd {
  /// The client shows a window, or the wait for one ran out: either way it is left running.
  WindowShown = 0,
  /// The client ended before it showed a window.
  Exited = 1,
  /// The watch was cancelled.
  Cancelled = 2,
};

std::string_view NameOf(GameWatchEnd end);

/// The end of a watch and, for Exited, the client's exit code.
struct GameWatch {
  GameWatchEnd End = GameWatchEnd::WindowShown;
  int ExitCode = 0;

  bool operator==(const GameWatch&) const = default;
  std::string ToString() const;
  friend void PrintTo(const GameWatch& value, std::ostream* out) { *out << value.ToString(); }
};

/// A started game client. Copies share the process; dropping the last one neither ends the client
/// nor waits for it.
class StartedGame {
 public:
  static constexpr std::chrono::milliseconds kWindowWait{30000};
  static constexpr std::chrono::milliseconds kWatchStep{250};

  explicit StartedGame(platform::Process process);

  int Id() const { return m_process->Id(); }
  /// Ends the client at once.
  void Kill() { m_process->Kill(); }
  /// Looks every `step` whether the client has exited or shows a visible window, for at most
  /// `windowWait`; waking at once on cancellation.
  GameWatch WatchAsync(const std::stop_token& cancel, std::chrono::milliseconds windowWait = kWindowWait,
                       std::chrono::milliseconds step = kWatchStep) const;

  /// The log line of a start: "[launcher] jogo aberto: " + program + " " + the arguments joined
  /// with one space + " (pid " + id + ")".
  static std::string StartLine(const platform::ProcessStartInfo& info, int id);

 private:
  std::shared_ptr<platform::Process> m_process;
};

}  // namespace vellmar
