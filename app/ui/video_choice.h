#pragma once

#include <optional>

#include "base/size2.h"

namespace vellmar {

/// How the player wants the game window to open, as edited in the options overlay.
struct VideoChoice {
  bool Fullscreen = false;
  /// 1 = borderless, 2 = exclusive; meaningful only while `Fullscreen`.
  int FullscreenMode = 1;
  /// The window size; none = the game's default.
  std::optional<Size2> Size;

  bool operator==(const VideoChoice&) const = default;

  /// The choice a stored window mode (0 windowed, 1 borderless, 2 exclusive) and size stand for;
  /// borderless is preselected for a windowed mode.
  static VideoChoice FromStored(int windowMode, std::optional<Size2> size) {
    return {windowMode != 0, windowMode == 2 ? 2 : 1, size};
  }
  /// The window mode number to store: 0 windowed, else `FullscreenMode`.
  int WindowMode() const { return Fullscreen ? FullscreenMode : 0; }
};

}  // namespace vellmar
