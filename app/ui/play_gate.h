#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "update/app_updater.h"

namespace vellmar {

/// Whether the current content run lets the player play.
enum class AssetsGate { Pending = 0, Ready = 1, Failed = 2 };

/// What the Play button stands for.
enum class GateKind {
  Play = 0,
  Checking = 1,
  Updating = 2,
  Restarting = 3,
  UpdateFailed = 4,
  AssetsPending = 5,
  AssetsFailed = 6
};

/// What pressing the Play button does.
enum class GateAction { None = 0, Play = 1, RetryUpdate = 2, RetryAssets = 3 };

std::string_view NameOf(AssetsGate gate);
std::string_view NameOf(GateKind kind);
std::string_view NameOf(GateAction action);

/// The Play button's state: its kind and the version, message and percent some kinds show.
struct GateView {
  std::string Version;
  std::string Message;
  GateKind Kind = GateKind::Checking;
  std::optional<double> Percent;

  bool operator==(const GateView&) const = default;
  friend void PrintTo(const GateView& value, std::ostream* out) {
    *out << NameOf(value.Kind) << " " << value.Version << " " << value.Message;
  }
};

/// The play gate: the launcher's own update first, then the chosen game's content.
class PlayGate {
 public:
  /// True when the update check allows the content run to start: no update, or updates off in a
  /// development build.
  static bool UpdateAllowsPlay(const std::optional<UpdateState>& state);
  static GateView Of(const std::optional<UpdateState>& state, AssetsGate assets);
  static GateAction ActionOf(const GateView& gate);
};

}  // namespace vellmar
