#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "config/game_choice.h"
#include "games/game.h"
#include "session.h"
#include "ui/content_reports.h"

namespace vellmar {

/// The two game clients of the window, indexed by ChosenGame. Both installers log through `log` and
/// report their steps, progress and pacing into one ContentReports, which keeps only the chosen
/// game's; the reports are written from the installers' worker threads.
class GameClients {
 public:
  using LogSink = std::function<void(const std::string&)>;

  GameClients(const Session& session, LogSink log);
  GameClients(const GameClients&) = delete;
  GameClients& operator=(const GameClients&) = delete;

  Game& Of(ChosenGame game) const { return *m_games[static_cast<std::size_t>(game)]; }
  ContentReports& Reports() { return m_reports; }
  const ContentReports& Reports() const { return m_reports; }

 private:
  ContentSinks SinksOf(ChosenGame game);

  LogSink m_log;
  ContentReports m_reports;
  std::array<std::unique_ptr<Game>, 2> m_games;
};

}  // namespace vellmar
