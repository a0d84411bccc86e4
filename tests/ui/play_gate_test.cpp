/*
 * Checks how an optional update state and a content gate reduce to one gate view, and what that
 * view then offers. Each table row goes through PlayGate::Of, the view it yields goes on to
 * ActionOf, and the same update state is put to UpdateAllowsPlay on its own. The rows where the
 * update blocks keep the assets at Ready, so letting the content decide too early would fail them.
 */
#include "ui/play_gate.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

// Fills version, percent and message for all kinds alike, so the rows show which of them the gate
// keeps: 37.4 reaches the view only while downloading, and msg only for Error or a Disabled that
// is not dev.
UpdateState State(UpdateKind kind, bool dev = false) {
  UpdateState state;
  state.Kind = kind;
  state.Version = "2.0.0";
  state.Percent = 37.4;
  state.Message = "msg";
  state.Dev = dev;
  return state;
}

TEST(PlayGate, UpdateDecidesFirstThenTheContent) {
  struct Case {
    const char* name;
    std::optional<UpdateState> state;
    AssetsGate assets;
    GateView gate;
    GateAction action;
    bool allowsPlay;
  } cases[] = {
      // clang-format off
      {"no state", std::nullopt, AssetsGate::Ready, {"", "", GateKind::Checking, {}}, GateAction::None, false},
      {"checking", State(UpdateKind::Checking), AssetsGate::Ready, {"", "", GateKind::Checking, {}}, GateAction::None, false},
      {"available", State(UpdateKind::Available), AssetsGate::Ready, {"2.0.0", "", GateKind::Updating, {}}, GateAction::None, false},
      {"downloading", State(UpdateKind::Downloading), AssetsGate::Ready, {"2.0.0", "", GateKind::Updating, 37.4}, GateAction::None, false},
      {"ready", State(UpdateKind::Ready), AssetsGate::Ready, {"2.0.0", "", GateKind::Restarting, {}}, GateAction::None, false},
      {"error", State(UpdateKind::Error), AssetsGate::Ready, {"", "msg", GateKind::UpdateFailed, {}}, GateAction::RetryUpdate, false},
      {"disabled", State(UpdateKind::Disabled), AssetsGate::Ready, {"", "msg", GateKind::UpdateFailed, {}}, GateAction::RetryUpdate, false},
      {"dev, pending", State(UpdateKind::Disabled, true), AssetsGate::Pending, {"", "", GateKind::AssetsPending, {}}, GateAction::None, true},
      {"none, failed", State(UpdateKind::None), AssetsGate::Failed, {"", "", GateKind::AssetsFailed, {}}, GateAction::RetryAssets, true},
      {"none, ready", State(UpdateKind::None), AssetsGate::Ready, {"", "", GateKind::Play, {}}, GateAction::Play, true},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GateView gate = PlayGate::Of(c.state, c.assets);
    EXPECT_EQ(gate, c.gate);
    EXPECT_EQ(PlayGate::ActionOf(gate), c.action);
    // This takes no assets, so it stays true for None with Failed assets, although the action
    // there is RetryAssets.
    EXPECT_EQ(PlayGate::UpdateAllowsPlay(c.state), c.allowsPlay);
  }
}

}  // namespace
}  // namespace vellmar
