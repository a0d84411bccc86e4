#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellmar {

/// What the uninstall cleanup did with the modern client's user-data folder.
enum class UserDirOutcome {
  Deleted = 0,        ///< the folder and everything in it were removed
  Missing = 1,        ///< there was no such folder
  KeptForLegacy = 2,  ///< kept: an older, separately installed modern client still uses it
  NotOurs = 3,        ///< refused: the folder's name is not the game's
  Failed = 4,         ///< the removal failed part-way; what was removed stays removed
};

std::string_view ToString(UserDirOutcome outcome);

/// Removes the one thing of the launcher that lives outside its install folder when it is
/// uninstalled: the modern client's user-data folder. Never shows, logs or asks anything.
class UninstallCleanup {
 public:
  /// The folder's required name (letter case ignored).
  static constexpr std::string_view kGameFolderName = "Vellmar Online";
  static constexpr const char* kUserDirVariable = "VELLMAR_LAUNCHER_TEST_USERDIR";
  static constexpr const char* kLegacyRootVariable = "VELLMAR_LAUNCHER_TEST_LEGACY_ROOT";

  /// Run on the default folders, or on those the two variables name when they are set and not empty.
  static UserDirOutcome RunHook();
  /// Deletes `userDir` unless its name is not the game's, it is missing, or an older client is
  /// installed at `legacyRoot`. File-system failures become Failed.
  static UserDirOutcome Run(const std::filesystem::path& userDir,
                            const std::optional<std::filesystem::path>& legacyRoot);
  /// True when `legacyRoot` is given and holds "Update.exe".
  static bool LegacyInstalled(const std::optional<std::filesystem::path>& legacyRoot);
};

}  // namespace vellmar
