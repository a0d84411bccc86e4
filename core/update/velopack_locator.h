#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/package_manifest.h"
#include "update/semantic_version.h"

namespace vellmar {

/// Where an installed program and its updater live: a root folder holding the updater, "current"
/// with the program and its "sq.version", and "packages" for downloaded releases.
class VelopackLocator {
 public:
  /// The locator of a program running from `exeDir`: installed when `exeDir` is a folder named
  /// "current" (letter case ignored) whose parent holds the updater and which holds a valid
  /// "sq.version"; otherwise not installed, with empty paths.
  static VelopackLocator FromExeDir(const std::filesystem::path& exeDir);
  /// FromExeDir of the running executable's folder.
  static VelopackLocator Default();

  /// "Update.exe" on Windows, "UpdateMac" on macOS, "UpdateNix" elsewhere.
  static std::string_view UpdaterName();
  /// "win", "osx" or "linux": the channel used when neither the options nor the package name one.
  static std::string_view DefaultChannel();

  bool IsInstalled() const { return m_manifest.has_value(); }
  const std::filesystem::path& RootDir() const { return m_root; }
  std::filesystem::path AppContentDir() const { return m_root.empty() ? m_root : m_root / "current"; }
  std::filesystem::path PackagesDir() const { return m_root.empty() ? m_root : m_root / "packages"; }
  std::filesystem::path UpdateExePath() const { return m_root.empty() ? m_root : m_root / UpdaterName(); }
  const std::optional<PackageManifest>& CurrentManifest() const { return m_manifest; }
  /// The installed package's version; none when not installed.
  std::optional<SemanticVersion> CurrentlyInstalledVersion() const;

 private:
  VelopackLocator(std::filesystem::path root, std::optional<PackageManifest> manifest)
      : m_root(std::move(root)), m_manifest(std::move(manifest)) {}

  std::filesystem::path m_root;
  std::optional<PackageManifest> m_manifest;
};

}  // namespace vellmar
