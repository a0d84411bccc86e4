#pragma once

#include <filesystem>
#include <string>

namespace vellmar {

/// Where the launcher's files live: the install root and every path below it. Paths are derived
/// on each request; nothing is created here.
class GameLayout {
 public:
  /// Finds the root from the running executable's folder: the parent of a "current" folder that
  /// sits beside the updater (an installed launcher), else the folder itself.
  static GameLayout FromExeDir(const std::filesystem::path& exeDir);

  GameLayout(std::filesystem::path root, bool installed) : m_root(std::move(root)), m_installed(installed) {}

  const std::filesystem::path& Root() const { return m_root; }
  /// True when the launcher runs from an install made by the setup (beside the updater).
  bool Installed() const { return m_installed; }

  std::filesystem::path LogsDir() const { return m_root / "logs"; }
  std::filesystem::path LogFile() const { return LogsDir() / "launcher.log"; }
  std::filesystem::path StateFile() const { return m_root / "state.json"; }
  std::filesystem::path GamesDir() const { return m_root / "games"; }
  std::filesystem::path ModernDir() const { return GamesDir() / "modern"; }
  std::filesystem::path ModernAssetsDir() const { return ModernDir() / "assets"; }
  std::filesystem::path ModernExe() const { return ModernDir() / ModernExeName(); }
  std::filesystem::path ClassicDir() const { return GamesDir() / "classic"; }
  std::filesystem::path ClassicExe() const { return ClassicDir() / "main.exe"; }

  /// "VellmarOnline.exe".
  static std::string ModernExeName();
  /// "modern-win-" + the processor word ("x64", "x86" or "arm64").
  static std::string DefaultModernChannel();
  /// The modern client's user-data folder, where Godot keeps its settings.
  static std::filesystem::path GodotUserDir();
  /// The root of an older, separately installed modern client.
  static std::filesystem::path LegacyGodotRoot();

  bool operator==(const GameLayout&) const = default;

 private:
  std::filesystem::path m_root;
  bool m_installed;
};

}  // namespace vellmar
