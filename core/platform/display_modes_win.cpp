/*
 * Walks the mode indexes from 0 until Windows refuses one.
 */
#include <windows.h>

#include "platform/display_modes.h"

namespace vellmar::platform {

std::vector<DisplayMode> PrimaryDisplayModes() {
  std::vector<DisplayMode> result;
  DEVMODEW mode{};
  // The call needs dmSize to know the structure's layout.
  mode.dmSize = sizeof mode;
  for (DWORD index = 0; EnumDisplaySettingsW(nullptr, index, &mode); ++index) {
    result.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)});
  }
  return result;
}

}  // namespace vellmar::platform
