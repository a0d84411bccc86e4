#pragma once

#include <filesystem>

namespace vellmar::platform {

/// The user's roaming application-data folder (Linux: $XDG_DATA_HOME, default ~/.local/share).
std::filesystem::path RoamingAppData();

/// The user's local, non-roaming application-data folder (Linux: the same as RoamingAppData).
std::filesystem::path LocalAppData();

/// The folder under which the Godot engine keeps each game's user data ("app_userdata").
std::filesystem::path GodotAppUserData();

}  // namespace vellmar::platform
