#pragma once

#include <filesystem>

namespace vellmar {

/// The two game clients; the numbers are stable.
enum class ChosenGame { Modern = 0, Classic = 1 };

/// The player's last choice of game, kept under "game" in the launcher's state file.
class GameChoice {
 public:
  /// Classic only when `classicAllowed` and the stored value is exactly "classic"; Modern otherwise.
  /// Without `classicAllowed` the file is not read.
  static ChosenGame Read(const std::filesystem::path& stateFile, bool classicAllowed);
  /// Stores the choice, keeping every other key; writes nothing when it is already stored.
  static void Write(const std::filesystem::path& stateFile, ChosenGame game);
};

}  // namespace vellmar
