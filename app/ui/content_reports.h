#pragma once

#include <mutex>
#include <optional>

#include "config/game_choice.h"
#include "content/asset_sync.h"
#include "games/content_result.h"

namespace vellmar {

/// The step and progress record last reported by the chosen game's installer. Installers report
/// from their worker threads; the window's tick reads whole reports.
class ContentReports {
 public:
  /// One report: the step that runs, its last progress record (none right after the step started)
  /// and the request pacing its records come under (0: unpaced).
  struct Report {
    ContentStep Step = ContentStep::Game;
    std::optional<SyncProgress> Progress;
    double RequestsPerSecond = 0;

    bool operator==(const Report&) const = default;
  };

  /// From now on only reports of `game` are kept.
  void Choose(ChosenGame game);
  /// Forgets the last report: the game step with no progress.
  void Reset();
  /// Keeps `step` and `progress` when they come from the chosen game; late reports of an abandoned
  /// run of the other game are dropped.
  /// A record of another step, or a step's start, comes unpaced.
  void Put(ChosenGame from, ContentStep step, std::optional<SyncProgress> progress);
  /// Keeps the pacing of the sync run that `step` of `from` starts; the step's next records come under it.
  void Pace(ChosenGame from, ContentStep step, double requestsPerSecond);
  Report Latest() const;

 private:
  mutable std::mutex m_lock;
  ChosenGame m_chosen = ChosenGame::Modern;
  Report m_latest;
};

}  // namespace vellmar
