#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/game_choice.h"
#include "games/content_result.h"
#include "texts/news_item.h"
#include "ui/play_gate.h"
#include "update/app_updater.h"

namespace vellmar {

/// What the assets status lines show.
enum class AssetsViewKind {
  Checking = 0,
  Progress = 1,
  Done = 2,
  Failed = 3,
  OfflineInstalled = 4,
  ListFailed = 5,
  Dev = 6
};

std::string_view NameOf(AssetsViewKind kind);

/// The state of the chosen game's content run as the assets lines show it.
struct AssetsView {
  AssetsViewKind Kind = AssetsViewKind::Checking;
  ContentStep Step = ContentStep::Game;
  std::string Version;
  std::int32_t Downloaded = 0;
  std::string Error;
  /// For Failed: the disk had too little free space for the download.
  std::optional<SpaceShortage> Shortage{};

  bool operator==(const AssetsView&) const = default;
  std::string ToString() const;
  friend void PrintTo(const AssetsView& value, std::ostream* out) { *out << value.ToString(); }
};

/// Whether a progress record plans the run (what to fetch) or counts its downloads.
enum class ProgressPhase { Plan = 0, Fetch = 1 };

std::string_view NameOf(ProgressPhase phase);

/// The numbers of the running installer's last progress record.
struct ProgressView {
  ProgressPhase Phase = ProgressPhase::Plan;
  std::int32_t ToFetch = 0;
  std::int32_t Fetched = 0;
  std::int32_t Failed = 0;
  std::int64_t FetchBytes = 0;
  std::int64_t DownloadedBytes = 0;

  bool operator==(const ProgressView&) const = default;
  std::string ToString() const;
  friend void PrintTo(const ProgressView& value, std::ostream* out) { *out << value.ToString(); }
};

/// The current speed and the time left of the running download, once there is enough data.
struct SpeedView {
  double BytesPerSecond = 0;
  /// None while the speed is 0 and bytes remain.
  std::optional<std::int64_t> SecondsLeft;

  bool operator==(const SpeedView&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SpeedView& value, std::ostream* out) { *out << value.ToString(); }
};

/// The version footer's facts: the launcher's version and, when known, the chosen game's.
struct VersionView {
  std::string Launcher;
  ChosenGame Game = ChosenGame::Modern;
  /// The chosen game's installed version, as last read.
  std::optional<std::string> Installed;
  /// The version the footer names: the one being downloaded, else the installed one, else the
  /// channel's; none when nothing is known.
  std::optional<std::string> GameVersion;
  /// GameVersion is the version being downloaded, not the installed one.
  bool Incoming = false;

  bool operator==(const VersionView&) const = default;
  std::string ToString() const;
  friend void PrintTo(const VersionView& value, std::ostream* out) { *out << value.ToString(); }
};

/// The parts of the window that show different facts in two screen records.
struct ScreenDiff {
  /// The language: every text of the window, the pickers included.
  bool Texts = false;
  bool Update = false;
  /// Both assets lines (speed and time left included) and the progress bar.
  bool Assets = false;
  bool Play = false;
  bool Version = false;
  bool Games = false;
  bool News = false;

  bool operator==(const ScreenDiff&) const = default;
  bool Any() const { return Texts || Update || Assets || Play || Version || Games || News; }
  static ScreenDiff All() { return {true, true, true, true, true, true, true}; }
  std::string ToString() const;
  friend void PrintTo(const ScreenDiff& value, std::ostream* out) { *out << value.ToString(); }
};

/// Everything the launcher's window shows, as one immutable value: the controller replaces it as a
/// whole and the view renders only from it.
struct ScreenState {
  std::string Language;
  ChosenGame Choice = ChosenGame::Modern;
  /// The game options take input.
  bool GamesEnabled = true;
  /// The last state taken from the updater; none before the first tick.
  std::optional<UpdateState> Update;
  AssetsView Assets;
  /// The live numbers while Assets.Kind is Progress.
  std::optional<ProgressView> Progress;
  /// Speed and time left beside Progress; none until they can be estimated.
  std::optional<SpeedView> Speed;
  /// The reason of the last failed game start.
  std::optional<std::string> LaunchError;
  /// The fill of the progress bar, 0 to 1.
  double BarFraction = 0;
  AssetsGate ContentGate = AssetsGate::Pending;
  /// A Play action is being carried out.
  bool Launching = false;
  /// The game was started and its window is awaited.
  bool Starting = false;
  GateView Gate;
  /// The Play button takes input.
  bool PlayEnabled = false;
  VersionView Version;
  /// The news shown; none while they load.
  std::optional<std::vector<NewsItem>> News;

  bool operator==(const ScreenState&) const = default;
  std::string ToString() const;
  friend void PrintTo(const ScreenState& value, std::ostream* out) { *out << value.ToString(); }

  /// The parts to render again when `before` was shown and `after` is to be shown.
  static ScreenDiff Diff(const ScreenState& before, const ScreenState& after);
};

}  // namespace vellmar
