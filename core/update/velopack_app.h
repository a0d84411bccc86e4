#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/package_manifest.h"
#include "update/semantic_version.h"
#include "update/velopack_locator.h"

namespace vellmar {

/// A hook the installer or updater asks the program to run; receives the version text it was given.
using VelopackHook = std::function<void(std::string_view version)>;

/// What the start object did with a process start.
enum class VelopackStart {
  Ordinary,          ///< an ordinary start: the program goes on
  HookHandled,       ///< started for a hook event: the hook (if any) ran, the process is to end
  UpdateHandedOver,  ///< a downloaded newer package was handed to the updater, the process is to end
};

/// The start object: serves the installer's and updater's hook invocations
/// ("--veloapp-install|updated|obsolete|uninstall <version>" as the first argument, letter case
/// ignored) and applies a newer full package left in the packages folder before the program runs.
class VelopackApp {
 public:
  static VelopackApp Build() { return VelopackApp(); }

  VelopackApp& OnAfterInstallFastCallback(VelopackHook hook);
  VelopackApp& OnAfterUpdateFastCallback(VelopackHook hook);
  VelopackApp& OnBeforeUpdateFastCallback(VelopackHook hook);
  VelopackApp& OnBeforeUninstallFastCallback(VelopackHook hook);

  /// Handle on the running executable's install; returns on an ordinary start and ends the process
  /// with code 0 otherwise.
  void Run(std::span<const std::string> args) const;

  /// What Run does, for the install `locator` describes, without ending the process.
  VelopackStart Handle(std::span<const std::string> args, const VelopackLocator& locator) const;

  /// The newest full package of `installed` in `packagesDir` above its version: a "*.nupkg" file
  /// that is not a delta ("-delta.nupkg"), whose version comes from the package description inside
  /// it (which must name the same id, letter case ignored) or, when it holds none, from its name.
  static std::optional<std::filesystem::path> NewerLocalPackage(const std::filesystem::path& packagesDir,
                                                                const PackageManifest& installed);
  /// The package description inside a package (its root "*.nuspec" entry); none when the file is not
  /// a zip archive or holds no valid description.
  static std::optional<PackageManifest> ManifestInPackage(const std::filesystem::path& package);
  /// The version in a package file name ("<id>-<version>[-full].nupkg"); none for other names and
  /// for deltas.
  static std::optional<SemanticVersion> VersionOfPackageName(std::string_view fileName);

  /// Set by the start for the updater it starts, so that a restart after a failed apply does not hand
  /// the same package over again.
  static constexpr const char* kHandedOverVariable = "VELLMAR_LAUNCHER_UPDATE_HANDED_OVER";

 private:
  VelopackApp() = default;
  bool HandOverLocalPackage(std::span<const std::string> args, const VelopackLocator& locator) const;

  VelopackHook m_install;
  VelopackHook m_updated;
  VelopackHook m_obsolete;
  VelopackHook m_uninstall;
};

}  // namespace vellmar
