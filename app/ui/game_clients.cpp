/*
 * Creates both game clients and gives each a set of callbacks tagged with its game. Log lines go
 * to the shared sink; steps, progress and pacing go to the shared reports, which use the tag to
 * drop those of the game not chosen.
 */
#include "ui/game_clients.h"

#include "games/classic_game.h"
#include "games/modern_game.h"

namespace vellmar {

GameClients::GameClients(const Session& session, LogSink log) : m_log(std::move(log)) {
  m_games[static_cast<std::size_t>(ChosenGame::Modern)] = std::make_unique<ModernGame>(
      session.Layout, session.Config, session.Http, SinksOf(ChosenGame::Modern), ModernGame::DefaultLegacyAssetsDir());
  m_games[static_cast<std::size_t>(ChosenGame::Classic)] = std::make_unique<ClassicGame>(
      session.Layout, session.Config, session.Http, SinksOf(ChosenGame::Classic), ContentTuning{6, 1000, 2000});
}

// The callbacks capture this, so the object must stay in place while an installer can report. A
// step's start is passed on as a report without progress.
ContentSinks GameClients::SinksOf(ChosenGame game) {
  return ContentSinks{
      [this](const std::string& line) { m_log(line); },
      [this, game](ContentStep step, const SyncProgress& progress) { m_reports.Put(game, step, progress); },
      [this, game](ContentStep step) { m_reports.Put(game, step, std::nullopt); },
      [this, game](ContentStep step, double requestsPerSecond) { m_reports.Pace(game, step, requestsPerSecond); }};
}

}  // namespace vellmar
