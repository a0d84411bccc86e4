/*
 * Works out the install root from the executable's folder and supplies the names and user folders
 * that depend on the platform.
 */
#include "config/game_layout.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/known_folders.h"
#include "platform/system_info.h"

namespace vellmar {

GameLayout GameLayout::FromExeDir(const std::filesystem::path& exeDir) {
  std::filesystem::path dir = std::filesystem::absolute(exeDir);
  // A trailing separator leaves an empty file name, so "/opt/v/current/" is cut to
  // "/opt/v/current" before its name is compared; a bare root such as "/" is left alone.
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  std::filesystem::path parent = dir.parent_path();
  bool hasParent = !parent.empty() && parent != dir;
  if (hasParent && EqualsIgnoreCase(PathToUtf8(dir.filename()), "current")) {
    for (const char* updater : {"Update.exe", "UpdateNix", "UpdateMac"}) {
      std::error_code error;
      // With the error_code overload, a lookup that fails counts as no updater instead of
      // throwing.
      if (std::filesystem::exists(parent / updater, error)) return GameLayout(parent, true);
    }
  }
  return GameLayout(dir, false);
}

std::string GameLayout::ModernExeName() { return "VellmarOnline.exe"; }

std::string GameLayout::DefaultModernChannel() { return "modern-win-" + platform::ProcessorWord(); }

std::filesystem::path GameLayout::GodotUserDir() { return platform::GodotAppUserData() / "Vellmar Online"; }

std::filesystem::path GameLayout::LegacyGodotRoot() { return platform::LocalAppData() / "VellmarOnline"; }

}  // namespace vellmar
