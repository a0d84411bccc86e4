#pragma once

#include <vector>

namespace vellmar::platform {

/// A display mode of the primary display.
struct DisplayMode {
  int Width = 0;
  int Height = 0;

  bool operator==(const DisplayMode&) const = default;
};

/// The modes the primary display reports, in its order, duplicates included; empty when the system
/// does not tell.
std::vector<DisplayMode> PrimaryDisplayModes();

}  // namespace vellmar::platform
