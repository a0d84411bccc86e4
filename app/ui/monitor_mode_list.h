#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/size2.h"
#include "platform/display_modes.h"

namespace vellmar {

/// The sizes the primary display offers, for the options overlay's resolution list.
class MonitorModeList {
 public:
  /// The display's mode at `index`, none once there are no more; may throw.
  using Source = std::function<std::optional<platform::DisplayMode>(int index)>;
  /// Writes one line to the launcher log.
  using LogSink = std::function<void(const std::string&)>;

  /// The distinct sizes of the primary display's modes in the order first seen, read once per
  /// process; a failed enumeration is logged and leaves the list read so far.
  static std::vector<Size2> Primary(const LogSink& log);
  /// The distinct sizes of the modes `source` gives from index 0 upward until none, in the order
  /// first seen. An error is logged as "[launcher] opções: modos do monitor: " + message and gives
  /// the sizes read before it.
  static std::vector<Size2> Read(const Source& source, const LogSink& log);
};

}  // namespace vellmar
