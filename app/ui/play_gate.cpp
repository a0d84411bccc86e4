/*
 * Maps the updater's last state and the content state to what the Play button shows and does: Of
 * builds the view, and ActionOf turns its kind into the action of a press. The functions keep no
 * state, so equal input gives an equal result. UpdateAllowsPlay and Of must agree: the update
 * states the first accepts are the ones that let the second go on to the content.
 */
#include "ui/play_gate.h"

namespace vellmar {

std::string_view NameOf(AssetsGate gate) {
  switch (gate) {
    case AssetsGate::Pending: return "Pending";
    case AssetsGate::Ready: return "Ready";
    case AssetsGate::Failed: return "Failed";
  }
  // Reached when the value is none of the named enumerators, for example after a cast from a
  // number.
  return "?";
}

std::string_view NameOf(GateKind kind) {
  switch (kind) {
    case GateKind::Play: return "Play";
    case GateKind::Checking: return "Checking";
    case GateKind::Updating: return "Updating";
    case GateKind::Restarting: return "Restarting";
    case GateKind::UpdateFailed: return "UpdateFailed";
    case GateKind::AssetsPending: return "AssetsPending";
    case GateKind::AssetsFailed: return "AssetsFailed";
  }
  return "?";
}

std::string_view NameOf(GateAction action) {
  switch (action) {
    case GateAction::None: return "None";
    case GateAction::Play: return "Play";
    case GateAction::RetryUpdate: return "RetryUpdate";
    case GateAction::RetryAssets: return "RetryAssets";
  }
  return "?";
}

bool PlayGate::UpdateAllowsPlay(const std::optional<UpdateState>& state) {
  if (!state) return false;
  if (state->Kind == UpdateKind::None) return true;
  return state->Kind == UpdateKind::Disabled && state->Dev;
}

// The update decides first. Disabled with Dev set and Ready content passes both switches and gives
// Play; Disabled without Dev gives UpdateFailed whatever the content says.
GateView PlayGate::Of(const std::optional<UpdateState>& state, AssetsGate assets) {
  if (!state) return {"", "", GateKind::Checking, std::nullopt};
  switch (state->Kind) {
    case UpdateKind::Checking: return {"", "", GateKind::Checking, std::nullopt};
    case UpdateKind::Available: return {state->Version, "", GateKind::Updating, std::nullopt};
    // Downloading is the one state that carries a percent; Available shares its kind but leaves it
    // empty.
    case UpdateKind::Downloading: return {state->Version, "", GateKind::Updating, state->Percent};
    case UpdateKind::Ready: return {state->Version, "", GateKind::Restarting, std::nullopt};
    case UpdateKind::Error: return {"", state->Message, GateKind::UpdateFailed, std::nullopt};
    case UpdateKind::Disabled:
      if (!state->Dev) return {"", state->Message, GateKind::UpdateFailed, std::nullopt};
      break;
    case UpdateKind::None: break;
  }
  switch (assets) {
    case AssetsGate::Pending: return {"", "", GateKind::AssetsPending, std::nullopt};
    case AssetsGate::Failed: return {"", "", GateKind::AssetsFailed, std::nullopt};
    case AssetsGate::Ready: break;
  }
  return {"", "", GateKind::Play, std::nullopt};
}

// The kinds that stand for waiting fall to None.
GateAction PlayGate::ActionOf(const GateView& gate) {
  switch (gate.Kind) {
    case GateKind::Play: return GateAction::Play;
    case GateKind::UpdateFailed: return GateAction::RetryUpdate;
    case GateKind::AssetsFailed: return GateAction::RetryAssets;
    default: return GateAction::None;
  }
}

}  // namespace vellmar
