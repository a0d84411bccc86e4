#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "content/asset_sync.h"

namespace vellmar {

/// The two steps of a content run: the game program's channel, then the game's assets.
enum class ContentStep { Game = 0, Assets = 1 };

/// How a content step ended.
enum class ContentOutcome {
  /// The step's synchronisation ran to its end.
  Done = 0,
  /// The synchronisation itself failed (after the sync run's own retries).
  Failed = 1,
  /// The source cannot be listed, but an installed copy exists and is used unchanged.
  OfflineInstalled = 2,
  /// The source cannot be listed (or none is configured) and nothing usable is installed, or its list
  /// names files that the folder cannot hold.
  ListFailed = 3,
  /// No source is configured while the content exists: left unchanged.
  Dev = 4,
};

std::string_view NameOf(ContentStep step);
std::string_view NameOf(ContentOutcome outcome);
std::ostream& operator<<(std::ostream& out, ContentStep step);
std::ostream& operator<<(std::ostream& out, ContentOutcome outcome);

/// The result of a content run, shown by the main view and read by its play gate.
struct ContentResult {
  ContentOutcome Outcome = ContentOutcome::Done;
  /// The last step that ran.
  ContentStep Step = ContentStep::Game;
  /// Content version reached or found installed; "" when none.
  std::string Version{};
  /// Files downloaded by the sync run.
  std::int32_t Downloaded = 0;
  /// The message for Failed and ListFailed; "" otherwise.
  std::string Error{};
  /// Version of the installed game program where known; "" otherwise.
  std::string GameVersion{};
  /// Files the sync run failed to fetch, for Failed results of a sync run; 0 otherwise.
  std::int32_t FailedFiles = 0;
  /// For Failed results of a sync run that found too little disk space: the figures.
  std::optional<SpaceShortage> Shortage{};
  /// For Failed results: why the system refused a file (RefusalOf), which the window names to the player.
  FileRefusal Refusal = FileRefusal::None;

  bool operator==(const ContentResult&) const = default;
  std::string ToString() const;
  friend void PrintTo(const ContentResult& value, std::ostream* out) { *out << value.ToString(); }

  /// The Failed count of the SyncResult a SyncException carries; 0 for every other error.
  static std::int32_t FailedFilesOf(const std::exception& error);
  /// Why the system refused a file behind `error`: the first refusal among a SyncException's failed files,
  /// else FileRefusalOf the error itself.
  static FileRefusal RefusalOf(const std::exception& error);
  /// The space figures a SyncException carries; none for every other error.
  static std::optional<SpaceShortage> ShortageOf(const std::exception& error);
  /// The fetched paths joined with ", " when there are 1 to 50 of them; none otherwise.
  static std::optional<std::string> FetchedList(const SyncResult& result);
};

/// Where an installer reports. Every member may be empty; each is called from the run's thread
/// and from worker threads of the sync run and the pack, possibly at the same time.
struct ContentSinks {
  LogSink Log;
  std::function<void(ContentStep, const SyncProgress&)> OnProgress;
  std::function<void(ContentStep)> StepStarted;
  /// Told, right before a step's sync run starts, the request pacing that run keeps (requests per
  /// second; 0 or less: unpaced). What a step reports before that (a pack seed) is unpaced.
  std::function<void(ContentStep, double)> Paced;

  /// Hands `line` to Log when it is set.
  void Write(const std::string& line) const;
  /// Tells StepStarted when it is set.
  void Started(ContentStep step) const;
  /// Tells Paced when it is set.
  void Pacing(ContentStep step, double requestsPerSecond) const;
  /// A sink that writes `prefix` + line to Log (a copy of it: the adapter outlives nothing).
  LogSink Prefixed(std::string prefix) const;
  /// A sink that hands each record to OnProgress with the fixed `step`; does nothing without it.
  std::function<void(const SyncProgress&)> Tagged(ContentStep step) const;
};

/// Retry and pack settings of the installers; the defaults are the production values.
struct ContentTuning {
  /// Retries per file (and per pack part) after a failed try.
  std::int32_t Retries = 6;
  /// Base delay between tries, doubled per retry.
  std::int32_t RetryDelayMs = 1000;
  /// Minimum number of missing files for a pack to be used.
  std::int32_t PackMinMissing = 2000;
  /// SyncOptions::DeltaMinBytes of every sync; the installers take it from the configuration.
  std::int64_t DeltaMinBytes = std::int64_t{8} << 20;
};

/// `tuning` with the delta threshold that the configuration sets.
inline ContentTuning WithDeltaMin(ContentTuning tuning, std::int64_t deltaMinBytes) {
  tuning.DeltaMinBytes = deltaMinBytes;
  return tuning;
}

}  // namespace vellmar
