#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vellmar {

/// A game process found running: its executable's full path and its number.
struct RunningGame {
  std::filesystem::path ImagePath;
  int ProcessId = 0;

  bool operator==(const RunningGame&) const = default;
  std::string ToString() const;
  friend void PrintTo(const RunningGame& value, std::ostream* out) { *out << value.ToString(); }
};

/// Finding game processes, so that files are not replaced under a running game.
class GameProcesses {
 public:
  /// The modern client's process name (its executable's file name without extension).
  static constexpr const char* kModernProcessName = "VellmarOnline";

  /// Processes whose executable lies below `dir` (letter case ignored), in the system's order,
  /// without the launcher's own process. Empty when the processes cannot be listed.
  static std::vector<RunningGame> RunningIn(const std::filesystem::path& dir);
  /// The full path of the process's executable, or none when it cannot be queried.
  static std::optional<std::filesystem::path> ImagePath(int processId);
  /// True when any process named kModernProcessName runs on the machine.
  static bool ModernRunning();
};

}  // namespace vellmar
