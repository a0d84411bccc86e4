/*
 * Checks which parts of the screen a change of state marks for drawing again. Each case alters a
 * fresh copy of a common state through a lambda, and ScreenState::Diff compares that copy with an
 * untouched one and returns flags for the parts. A second test covers equality and the printed
 * form of the whole record.
 */
#include "ui/screen_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellmar {
namespace {

// Update and News must hold values here, because the update and news item cases write through them
// without a check. Every call builds a separate state, so equality has to come from the contents.
ScreenState Base() {
  ScreenState state;
  state.Language = "por";
  state.Update = UpdateState{.Kind = UpdateKind::None, .Version = "1.0.0"};
  state.News = std::vector<NewsItem>{{1, "Festival", "2026-12-15T18:00:00Z", 2, "#ff9800", "https://a.example/1"}};
  return state;
}

TEST(ScreenStateTest, WhatChangedDecidesWhatIsRenderedAgain) {
  struct Case {
    const char* name;
    std::function<void(ScreenState&)> change;
    ScreenDiff expected;
  } cases[] = {
      {"nothing", [](ScreenState&) {}, {}},
      {"language", [](ScreenState& s) { s.Language = "eng"; }, ScreenDiff::All()},
      {"update", [](ScreenState& s) { s.Update->Kind = UpdateKind::Error; }, {.Update = true}},
      {"assets", [](ScreenState& s) { s.Assets.Kind = AssetsViewKind::Done; }, {.Assets = true}},
      {"progress numbers", [](ScreenState& s) { s.Progress = ProgressView{.Fetched = 3}; }, {.Assets = true}},
      {"bar", [](ScreenState& s) { s.BarFraction = 0.5; }, {.Assets = true}},
      {"launch error", [](ScreenState& s) { s.LaunchError = "#3"; }, {.Assets = true}},
      {"gate", [](ScreenState& s) { s.Gate.Kind = GateKind::Play; }, {.Play = true}},
      {"play enabled", [](ScreenState& s) { s.PlayEnabled = true; }, {.Play = true}},
      {"starting", [](ScreenState& s) { s.Starting = true; }, {.Play = true}},
      {"launching alone", [](ScreenState& s) { s.Launching = true; }, {}},
      {"content gate alone", [](ScreenState& s) { s.ContentGate = AssetsGate::Ready; }, {}},
      {"game version", [](ScreenState& s) { s.Version.GameVersion = "2.0.0"; }, {.Version = true}},
      {"choice", [](ScreenState& s) { s.Choice = ChosenGame::Classic; }, {.Games = true}},
      {"games enabled", [](ScreenState& s) { s.GamesEnabled = false; }, {.Games = true}},
      {"news loading", [](ScreenState& s) { s.News.reset(); }, {.News = true}},
      {"news item", [](ScreenState& s) { s.News->front().Title = "Other"; }, {.News = true}},
      {"two parts",
       [](ScreenState& s) {
         s.Assets.Kind = AssetsViewKind::Failed;
         s.Gate.Kind = GateKind::AssetsFailed;
       },
       {.Assets = true, .Play = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one change from leaking into the next.
    ScreenState after = Base();
    c.change(after);
    EXPECT_EQ(ScreenState::Diff(Base(), after), c.expected);
    // Any has to be false for the empty differences too: Launching and ContentGate change the
    // state but mark no part.
    EXPECT_EQ(ScreenState::Diff(Base(), after).Any(), c.expected != ScreenDiff{});
  }
}

TEST(ScreenStateTest, RecordsCompareAndPrintWhole) {
  ScreenState a = Base();
  ScreenState b = Base();
  EXPECT_EQ(a, b);
  // A single nested field is enough to make two records unequal, and it must appear in the text by
  // name.
  b.Version.Installed = "1.0.0";
  EXPECT_NE(a, b);
  EXPECT_NE(b.ToString().find("Installed = 1.0.0"), std::string::npos) << b.ToString();
  EXPECT_NE(a.ToString().find("Language = por"), std::string::npos);
}

}  // namespace
}  // namespace vellmar
