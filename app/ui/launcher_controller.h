#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "config/game_choice.h"
#include "games/content_result.h"
#include "games/game.h"
#include "session.h"
#include "ui/background_tasks.h"
#include "ui/content_reports.h"
#include "ui/game_clients.h"
#include "ui/launcher_hooks.h"
#include "ui/screen_presenter.h"
#include "ui/screen_state.h"
#include "ui/speed_tracker.h"
#include "update/app_updater.h"

class QWidget;

namespace vellmar {

class LauncherView;

/// The flow of the launcher's window: the update check, the content runs of the chosen game, the
/// play gate, starting the game, applying a launcher update once no game runs, the pickers, and
/// the automation hooks. Everything the window shows is folded into one ScreenState, replaced as a
/// whole; the 50 ms tick renders what changed. Lives on the UI thread; slow work runs on
/// background tasks whose results come back as queued calls or whole records.
class LauncherController : public QObject {
  Q_OBJECT

 public:
  explicit LauncherController(Session& session);
  /// Cancels every background task and waits for them.
  ~LauncherController() override;

  /// The widgets this controller renders into and whose player actions it handles; set once,
  /// before Attach.
  void SetView(LauncherView* view);
  /// Starts the life of the view with its window: the first render, housekeeping, news, the
  /// update check and the 50 ms tick.
  void Attach(QWidget* window);
  void Tick();

  /// The player's actions.
  void OnPlayClick();
  void PickGame(ChosenGame game);
  void PickLanguage(const std::string& code);

  /// What the window shows now.
  const ScreenState& Screen() const { return m_screen; }
  /// One line to the launcher log; the sink handed to the updater and the installers.
  void Log(const std::string& text) const;

 private:
  struct Runs {
    bool ContentStarted = false;
    int Content = 0;
    int News = 0;
  };
  struct Apply {
    bool Applying = false;
    double At = -1;
    bool WaitingForGame = false;
    bool CheckBusy = false;
    double NextCheck = 0;
  };

  void Post(std::function<void()> call);
  double Now() const;
  /// Replaces the screen record with `next` after settling the facts derived from the others.
  void Replace(ScreenState next);
  /// Renders what differs between the record last rendered and the current one.
  void Present();
  ScreenState WithReports(ScreenState next, const ContentReports::Report& report) const;
  /// Feeds the speed tracker with the progress in `next`, made under the run's `requestsPerSecond`,
  /// and shows what it estimates.
  ScreenState WithSpeed(ScreenState next, double requestsPerSecond);
  ScreenState WithUpdate(ScreenState next, const UpdateState& state) const;
  ScreenState WithResult(ScreenState next, const ContentResult& result) const;
  VersionView VersionOf(const ScreenState& screen) const;
  /// The client of `game`; the chosen one is Chosen().
  Game& ClientOf(ChosenGame game) const { return m_clients.Of(game); }
  Game& Chosen() const { return ClientOf(m_screen.Choice); }
  void StartContent();
  ContentResult RunContent(Game& game, const std::stop_token& cancel);
  void RefreshInstalled(Game& game);
  void ShowContentResult(ChosenGame game, const ContentResult& result);
  void StartGame();
  void WatchGame(const StartedGame& started);
  void GameEnded(std::optional<int> exitCode);
  void ApplyReadyUpdate(double now);
  bool GamesAllowApply(double now);
  void Automate();
  void LoadNews();
  void FirstFrameShown();
  static bool GameRunning();

  Session& m_session;
  ScreenPresenter m_presenter;
  std::stop_source m_cancel;
  std::shared_ptr<std::stop_source> m_contentCancel;
  AppUpdater m_updater;
  GameClients m_clients;
  SpeedTracker m_speed;
  ScreenState m_screen;
  Runs m_runs;
  Apply m_apply;
  LauncherHooks m_hooks;
  std::chrono::steady_clock::time_point m_clock = std::chrono::steady_clock::now();
  BackgroundTasks m_tasks;  // last: destroyed first, after the tokens are signalled
};

}  // namespace vellmar
