/*
 * Works out from an executable's folder whether the program is an updater-managed install. Each
 * failed check gives the same locator without root or manifest, so the two are set together or not
 * at all. Updater name and default channel are fixed per platform at compile time.
 */
#include "update/velopack_locator.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/system_info.h"

namespace vellmar {

VelopackLocator VelopackLocator::FromExeDir(const std::filesystem::path& exeDir) {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::absolute(exeDir, error);
  if (error) return VelopackLocator({}, std::nullopt);
  // A trailing separator leaves the file name empty: "/opt/app/current/" becomes
  // "/opt/app/current", so that its parent is the install root.
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  std::filesystem::path root = dir.parent_path();
  // A file system root is its own parent and cannot be a "current" folder.
  if (root.empty() || root == dir || !EqualsIgnoreCase(PathToUtf8(dir.filename()), "current")) {
    return VelopackLocator({}, std::nullopt);
  }
  if (!std::filesystem::is_regular_file(root / UpdaterName(), error)) return VelopackLocator({}, std::nullopt);
  auto manifest = PackageManifest::Read(dir / "sq.version");
  if (!manifest) return VelopackLocator({}, std::nullopt);
  return VelopackLocator(root, std::move(manifest));
}

VelopackLocator VelopackLocator::Default() { return FromExeDir(platform::ExecutableDir()); }

std::string_view VelopackLocator::UpdaterName() {
#if defined(_WIN32)
  return "Update.exe";
#elif defined(__APPLE__)
  return "UpdateMac";
#else
  return "UpdateNix";
#endif
}

std::string_view VelopackLocator::DefaultChannel() {
#if defined(_WIN32)
  return "win";
#elif defined(__APPLE__)
  return "osx";
#else
  return "linux";
#endif
}

std::optional<SemanticVersion> VelopackLocator::CurrentlyInstalledVersion() const {
  if (!m_manifest) return std::nullopt;
  return m_manifest->Version;
}

}  // namespace vellmar
