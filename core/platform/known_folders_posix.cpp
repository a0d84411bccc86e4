#include <cstdlib>

#include "base/paths.h"
#include "platform/known_folders.h"

namespace vellmar::platform {

std::filesystem::path RoamingAppData() {
  // XDG asks to ignore a relative value.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data && PathFromUtf8(data).is_absolute()) return PathFromUtf8(data);
  const char* home = std::getenv("HOME");
  return PathFromUtf8(home && *home ? home : "/") / ".local" / "share";
}

std::filesystem::path LocalAppData() { return RoamingAppData(); }

// Godot names its folder in lower case on Linux.
std::filesystem::path GodotAppUserData() { return RoamingAppData() / "godot" / "app_userdata"; }

}  // namespace vellmar::platform
