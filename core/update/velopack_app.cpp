/*
 * Decides at process start whether the program goes on or makes way for the installer or updater.
 * The callback methods only store hooks, so they have to be called before Run. Run relies on
 * Handle, which first matches the leading argument against the hook flags and, when none fits,
 * searches the packages folder for a newer full package and starts the updater with it. Both
 * outcomes other than an ordinary start end the process with code 0.
 */
#include "update/velopack_app.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"
#include "base/zip_open.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "update/release_feed.h"
#include "update/update_manager.h"

namespace vellmar {

namespace {

// Suffixes are tested on a lower-case copy, so "App-1.3.0-Delta.NUPKG" counts as a delta and is
// refused.
bool IsFullPackageName(std::string_view fileName) {
  std::string lower = ToLowerAscii(fileName);
  return ReleaseFeed::IsValidName(fileName) && lower.ends_with(".nupkg") && !lower.ends_with("-delta.nupkg");
}

}  // namespace

VelopackApp& VelopackApp::OnAfterInstallFastCallback(VelopackHook hook) {
  m_install = std::move(hook);
  return *this;
}

VelopackApp& VelopackApp::OnAfterUpdateFastCallback(VelopackHook hook) {
  m_updated = std::move(hook);
  return *this;
}

VelopackApp& VelopackApp::OnBeforeUpdateFastCallback(VelopackHook hook) {
  m_obsolete = std::move(hook);
  return *this;
}

VelopackApp& VelopackApp::OnBeforeUninstallFastCallback(VelopackHook hook) {
  m_uninstall = std::move(hook);
  return *this;
}

void VelopackApp::Run(std::span<const std::string> args) const {
  if (Handle(args, VelopackLocator::Default()) == VelopackStart::Ordinary) return;
  std::fflush(nullptr);
  // std::exit does not unwind the stack, so local objects of Run's callers are not destroyed.
  std::exit(0);
}

VelopackStart VelopackApp::Handle(std::span<const std::string> args, const VelopackLocator& locator) const {
  if (!args.empty()) {
    const std::pair<std::string_view, const VelopackHook*> hooks[] = {
        {"--veloapp-install", &m_install},
        {"--veloapp-updated", &m_updated},
        {"--veloapp-obsolete", &m_obsolete},
        {"--veloapp-uninstall", &m_uninstall},
    };
    for (const auto& [flag, hook] : hooks) {
      if (!EqualsIgnoreCase(args[0], flag)) continue;
      // Calling an empty std::function throws, hence the test; a flag without a registered hook
      // still counts as handled and ends the process.
      if (*hook) (*hook)(args.size() > 1 ? std::string_view(args[1]) : std::string_view());
      return VelopackStart::HookHandled;
    }
  }
  return HandOverLocalPackage(args, locator) ? VelopackStart::UpdateHandedOver : VelopackStart::Ordinary;
}

bool VelopackApp::HandOverLocalPackage(std::span<const std::string> args, const VelopackLocator& locator) const {
  const auto& installed = locator.CurrentManifest();
  if (!installed) return false;
  auto package = NewerLocalPackage(locator.PackagesDir(), *installed);
  if (!package) return false;
  std::string name = PathToUtf8(package->filename());
  // A start right after handing this very package over means the apply failed: run as we are.
  if (platform::EnvironmentVariable(kHandedOverVariable) == name) return false;
  auto arguments = UpdateManager::ApplyArguments(locator, *package, platform::ProcessId(), ApplyUi::Silent, args);
  try {
    // The marker holds only the file name, so a package with another name can still be handed over
    // later.
    platform::StartProcess(
        {locator.UpdateExePath(), std::move(arguments), locator.RootDir(), {{kHandedOverVariable, name}}});
  } catch (const std::exception&) {
    return false;  // no updater to hand to: the program runs as it is
  }
  return true;
}

std::optional<std::filesystem::path> VelopackApp::NewerLocalPackage(const std::filesystem::path& packagesDir,
                                                                    const PackageManifest& installed) {
  const SemanticVersion& current = installed.Version;
  std::optional<std::filesystem::path> best;
  std::optional<SemanticVersion> bestVersion;
  std::error_code error;
  // A missing folder sets the error and skips the loop; a failure part way ends it with the best
  // package found so far.
  for (std::filesystem::directory_iterator it(packagesDir, error), end; !error && it != end; it.increment(error)) {
    // An error here only skips the entry, because a successful increment clears the code before
    // the loop tests it.
    if (!it->is_regular_file(error)) continue;
    std::string name = PathToUtf8(it->path().filename());
    if (!IsFullPackageName(name)) continue;
    std::optional<SemanticVersion> version;
    if (auto inside = ManifestInPackage(it->path())) {
      // A foreign id rules the file out without falling back to its name.
      if (!EqualsIgnoreCase(inside->Id, installed.Id)) continue;
      version = inside->Version;
    } else {
      version = VersionOfPackageName(name);
    }
    // With 1.2.0 installed, files of 1.4.0 and 1.3.0 give 1.4.0 in either order; of two equal
    // versions the first one met stays.
    if (!version || *version <= current || (bestVersion && *version <= *bestVersion)) continue;
    best = it->path();
    bestVersion = version;
  }
  return best;
}

std::optional<PackageManifest> VelopackApp::ManifestInPackage(const std::filesystem::path& package) {
  constexpr zip_uint64_t kMaxDescription = 1 << 20;
  int error = 0;
  zip_t* archive = ZipOpen(package, ZIP_RDONLY, &error);
  if (!archive) return std::nullopt;
  std::optional<PackageManifest> manifest;
  zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries && !manifest; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name || std::string_view(name).find('/') != std::string_view::npos ||
        !ToLowerAscii(name).ends_with(".nuspec")) {
      continue;
    }
    zip_stat_t stat;
    // The size must be known and at most 1 MiB (1 << 20 bytes) before it sizes the buffer. Leaving
    // by break rather than return lets zip_discard run.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > kMaxDescription) {
      break;
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) break;
    std::string text(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t read = zip_fread(file, text.data(), stat.size);
    zip_fclose(file);
    // A short or failed read leaves the result empty.
    if (read == static_cast<zip_int64_t>(stat.size)) manifest = PackageManifest::Parse(text);
    break;
  }
  zip_discard(archive);
  return manifest;
}

std::optional<SemanticVersion> VelopackApp::VersionOfPackageName(std::string_view fileName) {
  if (!IsFullPackageName(fileName)) return std::nullopt;
  std::string lower = ToLowerAscii(fileName);
  std::string_view stem = fileName.substr(0, fileName.size() - 6);
  if (lower.ends_with("-full.nupkg")) stem.remove_suffix(5);
  // The id may hold "-" itself: the version is the longest suffix after a "-" that parses.
  for (std::size_t dash = stem.find('-'); dash != std::string_view::npos; dash = stem.find('-', dash + 1)) {
    // "My-App-1.2.0-beta-full.nupkg" leaves "My-App-1.2.0-beta"; "App-1.2.0-beta" does not parse,
    // "1.2.0-beta" does and is returned before "beta" is tried.
    if (auto version = SemanticVersion::Parse(stem.substr(dash + 1))) return version;
  }
  return std::nullopt;
}

}  // namespace vellmar
