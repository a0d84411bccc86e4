#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "config/game_choice.h"
#include "content/asset_sync.h"
#include "games/classic_game.h"
#include "games/content_result.h"
#include "games/modern_game.h"
#include "platform/process.h"
#include "session.h"
#include "texts/launcher_texts.h"
#include "texts/news_item.h"
#include "ui/background_tasks.h"
#include "ui/play_gate.h"
#include "update/app_updater.h"

class QTimer;

namespace vellmar {

class LauncherView;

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

struct AssetsView {
  AssetsViewKind Kind = AssetsViewKind::Checking;
  ContentStep Step = ContentStep::Game;
  std::string Version;
  std::int32_t Downloaded = 0;
  std::string Error;

  bool operator==(const AssetsView&) const = default;
  std::string ToString() const;
};

/// The flow of the launcher's window: the update check, the content runs of the chosen game, the
/// play gate, starting the game, applying a launcher update once no game runs, the pickers, and
/// the automation hooks (a scripted options run and captures). Lives on the UI thread; slow work
/// runs on background tasks whose results come back as queued calls or whole records.
class LauncherController : public QObject {
  Q_OBJECT

 public:
  explicit LauncherController(Session& session);
  /// Cancels every background task and waits for them.
  ~LauncherController() override;

  /// The widgets this controller renders into; set once, before Attach.
  void SetView(LauncherView* view) { m_view = view; }
  /// Starts the life of the view with its window: first-frame log, close handling, housekeeping,
  /// news, the update check and the 50 ms tick.
  void Attach(QWidget* window);
  void Tick();

  void OnPlayClick();
  void PickGame(ChosenGame game);
  void PickLanguage(const std::string& code);
  void StartContent();
  void StartGame();
  bool GamesAllowApply();
  void QaOptions();
  void LoadNews();
  void Shot(const std::string& name, bool force);
  /// One line to the launcher log; the sink handed to the updater, the installers and the overlay.
  void Log(const std::string& text) const;
  /// Called by the view once its first frame has been drawn.
  void FirstFrameShown();
  /// The window starts to close: every background task of the view ends.
  void WindowClosing() { m_cancel.request_stop(); }

  /// Some process named "VellmarOnline" runs on this machine.
  static bool GameRunning();

  // State read by the view.
  Session& GetSession() const { return m_session; }
  const std::string& Language() const { return m_language; }
  const LauncherTexts& Texts() const { return *m_texts; }
  ChosenGame Choice() const { return m_choice; }
  const std::optional<UpdateState>& LastUpdate() const { return m_lastUpdate; }
  AssetsGate ContentGate() const { return m_contentGate; }
  const AssetsView& Assets() const { return m_assets; }
  ContentStep CurrentStep() const;
  std::optional<SyncProgress> CurrentProgress() const;
  const std::optional<std::string>& LaunchError() const { return m_launchError; }
  std::optional<std::string> InstalledVersion(ChosenGame game) const;
  std::optional<std::string> ChannelVersion(ChosenGame game) const;
  std::optional<std::string> LauncherInstalledVersion() const { return m_updater.InstalledVersion(); }
  bool Launching() const { return m_launching; }
  bool Starting() const { return m_starting; }
  const std::optional<std::vector<NewsItem>>& News() const { return m_news; }
  GateView Gate() const { return PlayGate::Of(m_lastUpdate, m_contentGate); }

 private:
  void Post(std::function<void()> call);
  void ReportProgress(ChosenGame game, ContentStep step, const std::optional<SyncProgress>& progress);
  ContentResult RunContent(ChosenGame game, const std::stop_token& cancel);
  void ShowContentResult(ChosenGame game, const ContentResult& result);
  void RefreshInstalled(ChosenGame game);
  void WatchGame(std::shared_ptr<platform::Process> process);
  void GameWindowShown();
  void GameExitedEarly(int code);
  void WriteClassicOptions();
  void ApplyReadyUpdate();
  void Automate(const GateView& gate);
  void CaptureNow(const std::string& name);
  void CloseWindow();
  double Now() const;
  static std::string ChoiceName(ChosenGame game) { return game == ChosenGame::Classic ? "classic" : "modern"; }

  Session& m_session;
  LauncherView* m_view = nullptr;
  QPointer<QWidget> m_window;
  QTimer* m_timer = nullptr;
  std::string m_language;
  const LauncherTexts* m_texts;
  std::stop_source m_cancel;
  std::shared_ptr<std::stop_source> m_contentCancel;
  AppUpdater m_updater;
  std::unique_ptr<ModernGame> m_modern;
  std::unique_ptr<ClassicGame> m_classic;
  std::atomic<ChosenGame> m_choice;
  std::optional<UpdateState> m_lastUpdate;
  bool m_contentStarted = false;
  AssetsGate m_contentGate = AssetsGate::Pending;
  AssetsView m_assets;
  mutable std::mutex m_progressLock;
  ContentStep m_stepBox = ContentStep::Game;
  std::optional<SyncProgress> m_progress;
  std::optional<std::string> m_launchError;
  mutable std::mutex m_installedLock;
  std::optional<std::string> m_modernInstalled;
  std::optional<std::string> m_classicInstalled;
  bool m_launching = false;
  bool m_starting = false;
  bool m_applying = false;
  double m_applyAt = -1;
  bool m_waitingForGame = false;
  bool m_gameCheckBusy = false;
  double m_nextGameCheck = 0;
  std::chrono::steady_clock::time_point m_clock = std::chrono::steady_clock::now();
  double m_now = 0;
  int m_contentRun = 0;
  int m_newsRun = 0;
  std::optional<std::vector<NewsItem>> m_news;
  int m_shotCount = 0;
  std::string m_lastShot;
  int m_playTicks = 0;
  int m_qaStep = 0;
  bool m_firstFrameLogged = false;
  std::vector<std::shared_ptr<platform::Process>> m_games;
  BackgroundTasks m_tasks;  // last: destroyed first, after the tokens are signalled
};

}  // namespace vellmar
