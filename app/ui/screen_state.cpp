/*
 * Writes the screen records as one-line text and works out which parts of the window two of them
 * show differently. The ToString methods build on each other: ScreenState's text contains those of
 * its parts, with "none" for an empty optional. The PrintTo functions of the records print this
 * same text. Diff groups the fields by the part of the window that shows them, so a new field has
 * to be added to its group there to be rendered again when it changes.
 */
#include "ui/screen_state.h"

#include <fmt/format.h>

namespace vellmar {

namespace {

// A string is returned as it is, and other types need a ToString. The test must be `if constexpr`:
// std::string has no ToString, so the second branch would not compile for it.
template <typename T>
std::string TextOf(const std::optional<T>& value) {
  if (!value) return "none";
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return value->ToString();
  }
}

std::string_view NameOfChoice(ChosenGame game) { return game == ChosenGame::Classic ? "Classic" : "Modern"; }

std::string NewsText(const std::optional<std::vector<NewsItem>>& news) {
  if (!news) return "none";
  std::string text = "[";
  // The text starts as "[", so a size above 1 means an item is already there and a comma is due:
  // "[", "[A", "[A, B", then "[A, B]". An empty list gives "[]", which differs from "none" for
  // news still loading.
  for (const NewsItem& item : *news) text += (text.size() > 1 ? ", " : "") + item.ToString();
  return text + "]";
}

}  // namespace

std::string_view NameOf(AssetsViewKind kind) {
  switch (kind) {
    case AssetsViewKind::Checking: return "Checking";
    case AssetsViewKind::Progress: return "Progress";
    case AssetsViewKind::Done: return "Done";
    case AssetsViewKind::Failed: return "Failed";
    case AssetsViewKind::OfflineInstalled: return "OfflineInstalled";
    case AssetsViewKind::ListFailed: return "ListFailed";
    case AssetsViewKind::Dev: return "Dev";
  }
  return "?";
}

std::string AssetsView::ToString() const {
  // Doubled braces in these formats print as single ones.
  return fmt::format("AssetsView {{ Kind = {}, Step = {}, Version = {}, Downloaded = {}, Error = {}, Shortage = {} }}",
                     NameOf(Kind), NameOf(Step), Version, Downloaded, Error,
                     Shortage ? fmt::format("{} of {} free", Shortage->NeededBytes, Shortage->FreeBytes) : "none");
}

std::string_view NameOf(ProgressPhase phase) { return phase == ProgressPhase::Plan ? "Plan" : "Fetch"; }

std::string ProgressView::ToString() const {
  return fmt::format(
      "ProgressView {{ Phase = {}, ToFetch = {}, Fetched = {}, Failed = {}, FetchBytes = {}, DownloadedBytes = {} }}",
      NameOf(Phase), ToFetch, Fetched, Failed, FetchBytes, DownloadedBytes);
}

std::string SpeedView::ToString() const {
  return fmt::format("SpeedView {{ BytesPerSecond = {}, SecondsLeft = {} }}", BytesPerSecond,
                     SecondsLeft ? std::to_string(*SecondsLeft) : "none");
}

std::string VersionView::ToString() const {
  return fmt::format("VersionView {{ Launcher = {}, Game = {}, Installed = {}, GameVersion = {}, Incoming = {} }}",
                     Launcher, NameOfChoice(Game), TextOf(Installed), TextOf(GameVersion), Incoming);
}

std::string ScreenDiff::ToString() const {
  return fmt::format(
      "ScreenDiff {{ Texts = {}, Update = {}, Assets = {}, Play = {}, Version = {}, Games = {}, News = {} }}", Texts,
      Update, Assets, Play, Version, Games, News);
}

std::string ScreenState::ToString() const {
  return fmt::format(
      "ScreenState {{ Language = {}, Choice = {}, GamesEnabled = {}, Update = {}, Assets = {}, Progress = {}, "
      "Speed = {}, LaunchError = {}, BarFraction = {}, ContentGate = {}, Launching = {}, Starting = {}, Gate = {} {} "
      "{}, "
      "PlayEnabled = {}, Version = {}, News = {} }}",
      Language, NameOfChoice(Choice), GamesEnabled, TextOf(Update), Assets.ToString(), TextOf(Progress), TextOf(Speed),
      TextOf(LaunchError), BarFraction, NameOf(ContentGate), Launching, Starting, NameOf(Gate.Kind), Gate.Version,
      Gate.Message, PlayEnabled, Version.ToString(), NewsText(News));
}

// ContentGate and Launching belong to no part: a change in them alone gives an empty diff.
// LaunchError counts as Assets because it replaces the first assets line, and Starting as Play
// because it replaces the button's texts.
ScreenDiff ScreenState::Diff(const ScreenState& before, const ScreenState& after) {
  // Texts appear in every part, so another language makes the remaining comparisons needless.
  if (before.Language != after.Language) return ScreenDiff::All();
  return {
      .Texts = false,
      .Update = before.Update != after.Update,
      .Assets = before.Assets != after.Assets || before.Progress != after.Progress || before.Speed != after.Speed ||
                before.LaunchError != after.LaunchError || before.BarFraction != after.BarFraction,
      .Play = before.Gate != after.Gate || before.PlayEnabled != after.PlayEnabled || before.Starting != after.Starting,
      .Version = before.Version != after.Version,
      .Games = before.Choice != after.Choice || before.GamesEnabled != after.GamesEnabled,
      .News = before.News != after.News,
  };
}

}  // namespace vellmar
