/*
 * Looks up the user's data folders through the Windows shell; a failed lookup yields an empty path
 * instead of an error.
 */
#include <windows.h>
// The shell header needs the types of windows.h.
#include <shlobj.h>

#include "platform/known_folders.h"

namespace vellmar::platform {
namespace {

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw))) result = raw;
  // The shell allocates this string and leaves freeing it to the caller, even after a failure;
  // null is accepted.
  CoTaskMemFree(raw);
  return result;
}

}  // namespace

std::filesystem::path RoamingAppData() { return KnownFolder(FOLDERID_RoamingAppData); }

std::filesystem::path LocalAppData() { return KnownFolder(FOLDERID_LocalAppData); }

std::filesystem::path GodotAppUserData() { return RoamingAppData() / "Godot" / "app_userdata"; }

}  // namespace vellmar::platform
