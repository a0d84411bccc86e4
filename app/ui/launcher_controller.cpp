/*
 * Runs the launcher window around one screen record: player actions and finished tasks build a
 * changed copy of `m_screen`, `Replace` settles the facts derived from it, and `Present` renders
 * it. The tick polls the updater and the newest content report, starts the first content run once
 * the update state allows play, and applies a ready update. Background tasks do not touch the
 * record themselves; they queue a call through `Post`, and content and news results are dropped
 * there when a newer run has begun. `SetView` has to come before `Attach`, which starts the tick.
 */
#include "ui/launcher_controller.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "base/file_refusal.h"
#include "base/paths.h"
#include "base/text.h"
#include "games/game_processes.h"
#include "maintenance/housekeeping.h"
#include "platform/system_info.h"
#include "program.h"
#include "texts/launcher_news.h"
#include "texts/launcher_texts.h"
#include "ui/launcher_view.h"
#include "ui/options_view.h"

namespace vellmar {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(50);

// Log lines are joined from parts that may be empty, such as a version or a message; this removes
// the blanks they leave at the end.
std::string TrimEnd(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

ProgressView ProgressOf(const SyncProgress& progress) {
  // Any phase text other than "plan" counts as fetching.
  return {.Phase = progress.Phase == "plan" ? ProgressPhase::Plan : ProgressPhase::Fetch,
          .ToFetch = progress.ToFetch,
          .Fetched = progress.Fetched,
          .Failed = progress.Failed,
          .FetchBytes = progress.FetchBytes,
          .DownloadedBytes = progress.DownloadedBytes};
}

double BarOf(const SyncProgress& progress) {
  // Nothing to download counts as a full bar, which also keeps the division away from zero.
  // Otherwise 30 of 120 bytes give 0.25.
  if (progress.FetchBytes < 1) return 1.0;
  return std::clamp(static_cast<double>(progress.DownloadedBytes) / progress.FetchBytes, 0.0, 1.0);
}

/// The launcher's own version: the installed one, else the build's marked as a development build.
std::string LauncherVersion(const AppUpdater& updater) {
  if (auto installed = updater.InstalledVersion()) return *installed;
  std::string version = Program::InformationalVersion();
  // The search ignores letter case: "1.2.0-Dev" stays as it is, while "1.2.0" becomes "1.2.0 dev".
  if (ToLowerAscii(version).find("dev") == std::string::npos) version += " dev";
  return version;
}

}  // namespace

LauncherController::LauncherController(Session& session)
    : m_session(session),
      m_updater(session.Http, VelopackLocator::FromExeDir(session.ExeDir)),
      m_clients(session, [this](const std::string& line) { Log(line); }),
      m_hooks(
          session, [this] { Present(); }, this) {
  m_updater.SetLog([this](const std::string& line) { Log(line); });
  ScreenState initial;
  initial.Language = session.Language;
  // The saved choice goes to the screen record, its version view and the reports alike, so the
  // three agree before the first run; `PickGame` keeps them in step later.
  initial.Choice = GameChoice::Read(session.Layout.StateFile(), true);
  initial.Version.Game = initial.Choice;
  m_clients.Reports().Choose(initial.Choice);
  Replace(std::move(initial));
}

LauncherController::~LauncherController() {
  // The tokens are signalled before any member goes. `m_tasks` is destroyed next, while the
  // session, updater and clients that its tasks use are still alive.
  m_cancel.request_stop();
  if (m_contentCancel) m_contentCancel->request_stop();
}

void LauncherController::Log(const std::string& text) const { m_session.Log->Write(text); }

void LauncherController::Post(std::function<void()> call) {
  // Queued even when the caller is already on the UI thread, so the call runs later from the event
  // loop. With `this` as its context, Qt drops a call still waiting when the controller is
  // destroyed.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// Seconds since construction on a clock that does not jump with the system time; the due times in
// `m_apply` and the options script are measured on it.
double LauncherController::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clock).count();
}

void LauncherController::SetView(LauncherView* view) {
  m_presenter.SetView(view);
  m_hooks.SetView(view);
  connect(view, &LauncherView::PlayPressed, this, &LauncherController::OnPlayClick);
  connect(view, &LauncherView::GamePicked, this, &LauncherController::PickGame);
  connect(view, &LauncherView::LanguagePicked, this, &LauncherController::PickLanguage);
  connect(view, &LauncherView::FirstFrameShown, this, &LauncherController::FirstFrameShown);
  connect(view, &LauncherView::Closing, this, [this] { m_cancel.request_stop(); });
  connect(view, &LauncherView::Rebuilt, this, [this] {
    // The presenter renders only differences from what it rendered last. New widgets show none of
    // that yet, so its memory has to be cleared before the render.
    m_presenter.Invalidate();
    Present();
  });
}

// The order matters: the gate comes from the update state and the content gate, and the Play
// button from the gate just computed. While `Launching` is set, Play stays disabled whatever the
// gate says. Changing `m_screen` without passing through here would leave these fields stale.
// Nothing is drawn; the next `Present` does that.
void LauncherController::Replace(ScreenState next) {
  next.Gate = PlayGate::Of(next.Update, next.ContentGate);
  next.PlayEnabled = !next.Launching && PlayGate::ActionOf(next.Gate) != GateAction::None;
  next.GamesEnabled = !next.Launching && !next.Starting;
  m_screen = std::move(next);
}

void LauncherController::Present() { m_presenter.Present(m_screen); }

void LauncherController::Attach(QWidget* window) {
  m_presenter.SetWindow(window);
  m_hooks.SetWindow(window);
  std::stop_token cancel = m_cancel.get_token();
  m_tasks.Start([this, cancel] {
    for (const auto& line : Housekeeping::CleanLogs(m_session.Layout.LogsDir(), m_session.Settings.UserDir,
                                                    std::chrono::system_clock::now())) {
      if (cancel.stop_requested()) return;
      Log("[limpeza] " + line);
    }
  });
  LoadNews();
  const LauncherConfig& config = m_session.Config;
  // The trusted keys are handed over first so that the check already runs with them.
  m_updater.SetTrust(StoreTrust::From(config.TrustedKeys, m_session.Layout.StateFile()));
  m_updater.CheckAndDownloadAsync(config.UpdateUrl, config.UpdateChannel, cancel, config.UpdatePackagesUrl);
  auto* timer = new QTimer(this);
  timer->setInterval(kTickInterval);
  connect(timer, &QTimer::timeout, this, &LauncherController::Tick);
  timer->start();
  Present();
}

void LauncherController::FirstFrameShown() {
  Log("[launcher] primeira tela em " + std::to_string(platform::SinceProcessStart().count()) +
      " ms (desde o início do processo)");
}

void LauncherController::Tick() {
  double now = Now();
  m_hooks.QaOptions(now);
  UpdateState state = m_updater.State();
  if (!m_screen.Update || *m_screen.Update != state) Replace(WithUpdate(m_screen, state));
  // `StartContent` sets `ContentStarted`, so the tick starts only the first run; later ones come
  // from a picked game or a retry.
  if (!m_runs.ContentStarted && PlayGate::UpdateAllowsPlay(m_screen.Update)) StartContent();
  ContentReports::Report report = m_clients.Reports().Latest();
  // Reports are folded in first because the speed is worked out from the step and progress they
  // leave in the record.
  Replace(WithSpeed(WithReports(m_screen, report), report.RequestsPerSecond));
  ApplyReadyUpdate(now);
  Present();
  // The first frame that shows the speed gets a capture of its own.
  m_hooks.Shot(std::string(NameOf(m_screen.Gate.Kind)) + "-" + std::string(NameOf(m_screen.Assets.Step)) + "-" +
                   std::string(NameOf(m_screen.Assets.Kind)) + (m_screen.Speed ? "-Speed" : ""),
               false);
  Automate();
}

ScreenState LauncherController::WithUpdate(ScreenState next, const UpdateState& state) const {
  // Only a change of kind is logged, so a download does not write a line for each new percentage.
  if (!next.Update || next.Update->Kind != state.Kind) {
    Log(TrimEnd("[launcher] atualização: " + std::string(ToString(state.Kind)) + " " + state.Version + " " +
                state.Message));
  }
  next.Update = state;
  // 45 percent gives 0.45. Kinds other than these two leave the bar as it was.
  if (state.Kind == UpdateKind::Downloading) next.BarFraction = std::clamp(state.Percent / 100, 0.0, 1.0);
  if (state.Kind == UpdateKind::Ready) next.BarFraction = 1;
  return next;
}

ScreenState LauncherController::WithReports(ScreenState next, const ContentReports::Report& report) const {
  AssetsView& assets = next.Assets;
  bool live = assets.Kind == AssetsViewKind::Checking || assets.Kind == AssetsViewKind::Progress;
  // Reports count only while a run is open. Once `WithResult` has set the gate to ready or failed,
  // a late report can't turn the result back into progress.
  if (live && m_runs.ContentStarted && next.ContentGate == AssetsGate::Pending) {
    // The view is rebuilt only when its kind or step changes. A report without progress for the
    // same step keeps a `Progress` view, but the numbers and the bar are cleared below.
    if (report.Progress && (assets.Kind != AssetsViewKind::Progress || report.Step != assets.Step)) {
      assets = {AssetsViewKind::Progress, report.Step, "", 0, "", std::nullopt};
    } else if (!report.Progress && report.Step != assets.Step) {
      assets = {AssetsViewKind::Checking, report.Step, "", 0, "", std::nullopt};
    }
    if (assets.Kind == AssetsViewKind::Progress && report.Progress) {
      next.Progress = ProgressOf(*report.Progress);
      next.BarFraction = BarOf(*report.Progress);
    } else {
      next.Progress.reset();
      next.BarFraction = 0;
    }
  }
  next.Version = VersionOf(next);
  // `VersionOf` has just reset the version to the installed one, so the incoming version is put
  // back on each tick while the game is being fetched. With 1.4 installed and 1.5 in the report,
  // the view shows 1.5 as incoming; with nothing installed, any reported version counts as
  // different.
  if (assets.Kind == AssetsViewKind::Progress && report.Step == ContentStep::Game && report.Progress &&
      report.Progress->ToFetch > 0 && !report.Progress->Version.empty() &&
      report.Progress->Version != next.Version.Installed) {
    next.Version.GameVersion = report.Progress->Version;
    next.Version.Incoming = true;
  }
  return next;
}

ScreenState LauncherController::WithSpeed(ScreenState next, double requestsPerSecond) {
  bool fetching = next.Assets.Kind == AssetsViewKind::Progress;
  // Outside a fetch the tracker is still called, with no progress to measure.
  next.Speed = m_speed.Update(next.Assets.Step, fetching ? next.Progress : std::nullopt, requestsPerSecond,
                              SpeedTracker::Clock::now());
  return next;
}

VersionView LauncherController::VersionOf(const ScreenState& screen) const {
  VersionView version = screen.Version;
  version.Launcher = LauncherVersion(m_updater);
  version.Game = screen.Choice;
  version.Incoming = false;
  // The installed version comes first; the channel's stands in while none is known, as just after
  // another game was picked.
  version.GameVersion = version.Installed ? version.Installed : ClientOf(screen.Choice).ChannelVersion();
  return version;
}

// Moves forward over several ticks. The first one with a ready update sets the due time: ready at
// 12.0 s means 13.0 s at the earliest. A later tick then asks `GamesAllowApply`, and `Applying`
// latches so that the updater is asked once. The window closes only when the updater accepts;
// otherwise the launcher stays open.
void LauncherController::ApplyReadyUpdate(double now) {
  if (!m_screen.Update || m_screen.Update->Kind != UpdateKind::Ready || m_apply.Applying) return;
  if (m_apply.At < 0) {
    m_apply.At = now + 1;  // a one-second grace so that the restarting state is seen
    return;
  }
  if (now < m_apply.At || !GamesAllowApply(now)) return;
  m_apply.Applying = true;
  m_hooks.Shot("restarting", true);
  if (m_updater.ApplyOnExit(m_session.Args)) {
    Log("[launcher] saindo para o Update.exe aplicar a atualização");
    m_presenter.CloseWindow();
  }
}

void LauncherController::Automate() {
  if (!m_hooks.AutoplayDue(m_screen.Gate, m_screen.Launching)) return;
  const Session& session = m_session;
  m_hooks.Shot("Play-final", true);
  Log(session.ExitOnPlay ? "[launcher] Jogar liberado; --exit-on-play"
                         : "[launcher] Jogar liberado; --autoplay: clicando");
  // `--exit-on-play` alone starts no game and just closes after 500 ms. With `--autoplay` as well,
  // Play is pressed and `StartGame` ends the game it opened.
  if (session.ExitOnPlay && !session.Autoplay) {
    ScreenState next = m_screen;
    next.Launching = true;
    Replace(std::move(next));
    QTimer::singleShot(500, this, [this] { m_presenter.CloseWindow(); });
  } else if (LauncherView* view = m_presenter.View()) {
    view->PressPlay();
  }
}

// Opens a new run and retires the old one: the view returns to a pending state, the previous
// source is stopped and the run number goes up. A result passes two guards, the token when the
// task ends and the number when the queued call runs, because another run may begin between those
// two moments.
void LauncherController::StartContent() {
  m_runs.ContentStarted = true;
  ScreenState next = m_screen;
  next.ContentGate = AssetsGate::Pending;
  next.Assets = {};
  next.Progress.reset();
  next.Speed.reset();
  next.BarFraction = 0;
  next.LaunchError.reset();
  m_clients.Reports().Reset();
  Replace(std::move(next));
  if (m_contentCancel) m_contentCancel->request_stop();
  auto source = std::make_shared<std::stop_source>();
  // Linked to the window's own token: closing the window ends the run too.
  auto link = std::make_shared<std::stop_callback<std::function<void()>>>(
      m_cancel.get_token(), std::function<void()>([source] { source->request_stop(); }));
  m_contentCancel = source;
  int run = ++m_runs.Content;
  ChosenGame game = m_screen.Choice;
  // `link` is captured only to keep the stop callback registered while the task lives; without it,
  // closing the window would no longer reach this run through its token.
  m_tasks.Start([this, source, link, run, game] {
    std::stop_token token = source->get_token();
    ContentResult result = RunContent(ClientOf(game), token);
    if (token.stop_requested()) return;
    Post([this, run, game, result] {
      if (run == m_runs.Content) ShowContentResult(game, result);
    });
  });
}

// Runs on a background task. The installed version is read before the install, so the window can
// show it meanwhile, and again afterwards because the install may have changed it. A thrown error
// becomes a `Failed` result, whose step is taken from the latest report.
ContentResult LauncherController::RunContent(Game& game, const std::stop_token& cancel) {
  RefreshInstalled(game);
  ContentResult result;
  try {
    result = game.InstallAsync(cancel);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) return result;  // a superseded run: nobody reads its result
    Log("[launcher] instalação: " + std::string(KindName(KindOf(error))) + ": " + error.what());
    result = ContentResult{.Outcome = ContentOutcome::Failed,
                           .Step = m_clients.Reports().Latest().Step,
                           .Error = error.what(),
                           .Shortage = ContentResult::ShortageOf(error),
                           .Refusal = ContentResult::RefusalOf(error)};
  }
  RefreshInstalled(game);
  bool installed = result.Outcome == ContentOutcome::Done || result.Outcome == ContentOutcome::OfflineInstalled ||
                   result.Outcome == ContentOutcome::Dev;
  // The cache is looked at only when the game counts as installed and its version is known, so a
  // failed run does not touch the stored version.
  if (game.HasShaderCache() && installed && !result.GameVersion.empty()) {
    bool running = GameRunning();
    auto text = Housekeeping::ClearCacheOnVersionChange(m_session.Layout.StateFile(), std::string(game.Name()),
                                                        result.GameVersion, m_session.Settings.UserDir, running);
    if (text) {
      Log("[limpeza] " + *text);
    } else if (running) {
      Log("[limpeza] jogo aberto: cache de shaders não conferido");
    }
  }
  return result;
}

void LauncherController::RefreshInstalled(Game& game) {
  std::optional<std::string> version = game.InstalledVersion();
  Post([this, &game, version] {
    // The player may have picked another game since the version was read. Clients are compared by
    // address, and a version of the wrong one is dropped.
    if (&game != &Chosen()) return;
    ScreenState next = m_screen;
    next.Version.Installed = version;
    Replace(std::move(next));
  });
}

ScreenState LauncherController::WithResult(ScreenState next, const ContentResult& result) const {
  next.Progress.reset();
  next.Speed.reset();
  // `Done` and `OfflineInstalled` open the content gate, `ListFailed` and `Failed` close it, and
  // `Dev` depends on whether the game's executable exists.
  switch (result.Outcome) {
    case ContentOutcome::Done:
      next.Assets = {AssetsViewKind::Done, result.Step, result.Version, result.Downloaded, "", std::nullopt};
      next.ContentGate = AssetsGate::Ready;
      next.BarFraction = 1;
      break;
    case ContentOutcome::OfflineInstalled:
      next.Assets = {AssetsViewKind::OfflineInstalled, result.Step, result.Version, 0, "", std::nullopt};
      next.ContentGate = AssetsGate::Ready;
      break;
    case ContentOutcome::ListFailed:
      next.Assets = {AssetsViewKind::ListFailed, result.Step, "", 0, result.Error, std::nullopt};
      next.ContentGate = AssetsGate::Failed;
      break;
    case ContentOutcome::Dev: {
      next.Assets = {AssetsViewKind::Dev, result.Step, "", 0, "", std::nullopt};
      next.ContentGate = ClientOf(next.Choice).ExeExists() ? AssetsGate::Ready : AssetsGate::Failed;
      next.BarFraction = 1;
      break;
    }
    case ContentOutcome::Failed: {
      const LauncherTexts& texts = LauncherTexts::For(next.Language);
      std::string error = texts.ContentFailure(result.FailedFiles, result.Refusal, result.Error);
      next.Assets = {AssetsViewKind::Failed, result.Step, "", 0, error, result.Shortage};
      next.ContentGate = AssetsGate::Failed;
      break;
    }
  }
  return next;
}

void LauncherController::ShowContentResult(ChosenGame game, const ContentResult& result) {
  Log(TrimEnd("[launcher] jogo (" + std::string(ClientOf(game).Name()) + "): " + std::string(NameOf(result.Outcome)) +
              " (" + std::string(NameOf(result.Step)) + ") " + result.Version + " " + result.Error));
  Replace(WithResult(m_screen, result));
}

void LauncherController::OnPlayClick() {
  // One button serves all actions; the gate at the moment of the click decides whether it plays,
  // repeats the update check or repeats the content run.
  GateAction action = PlayGate::ActionOf(m_screen.Gate);
  Log("[launcher] clique: " + std::string(NameOf(action)));
  switch (action) {
    case GateAction::Play:
      if (LauncherView* view = m_presenter.View()) {
        view->HideLanguageDropDown();
        // An open options page is cancelled, not saved, before `StartGame` reads the settings.
        if (view->Options().IsOpen()) view->Options().Cancel();
      }
      StartGame();
      break;
    case GateAction::RetryUpdate: {
      ScreenState next = m_screen;
      // Setting the state here moves the gate at once instead of waiting for the tick to poll the
      // updater.
      next.Update = UpdateState{.Kind = UpdateKind::Checking};
      Replace(std::move(next));
      const LauncherConfig& config = m_session.Config;
      m_updater.CheckAndDownloadAsync(config.UpdateUrl, config.UpdateChannel, m_cancel.get_token(),
                                      config.UpdatePackagesUrl);
      break;
    }
    case GateAction::RetryAssets: StartContent(); break;
    case GateAction::None: break;
  }
}

// Both flags are set before the start, which blocks a second click and a change of game. An
// exception takes them back and leaves an error to show; after a successful start they stay set
// until `GameEnded`.
void LauncherController::StartGame() {
  ScreenState next = m_screen;
  next.Launching = true;
  next.Starting = true;
  next.LaunchError.reset();
  Replace(std::move(next));
  try {
    StartedGame started = Chosen().Start(m_screen.Language, m_session.Settings);
    m_hooks.Shot("starting", true);
    if (m_session.ExitOnPlay) {
      Log("[launcher] --exit-on-play: fechando o jogo aberto pelo QA e saindo");
      started.Kill();
      m_presenter.CloseWindow();
      return;
    }
    WatchGame(started);
  } catch (const std::exception& error) {
    Log("[launcher] o jogo não abriu: " + std::string(KindName(KindOf(error))) + ": " + error.what());
    ScreenState failed = m_screen;
    failed.Launching = false;
    failed.Starting = false;
    FileRefusal refusal = FileRefusalOf(error);
    // A refused file gets a text in the player's language; any other error shows its own message.
    failed.LaunchError = refusal == FileRefusal::None ? std::string(error.what())
                                                      : LauncherTexts::For(failed.Language).FileRefused(refusal);
    Replace(std::move(failed));
  }
}

void LauncherController::WatchGame(const StartedGame& started) {
  std::stop_token cancel = m_cancel.get_token();
  m_tasks.Start([this, started, cancel] {
    GameWatch watch = started.WatchAsync(cancel);
    // A cancelled watch means that the window is closing, so nothing is posted. Only `Exited`
    // passes a code on; `GameEnded` takes a missing code to mean that the game's window opened.
    if (watch.End == GameWatchEnd::Cancelled) return;
    std::optional<int> exitCode;
    if (watch.End == GameWatchEnd::Exited) exitCode = watch.ExitCode;
    Post([this, exitCode] { GameEnded(exitCode); });
  });
}

void LauncherController::GameEnded(std::optional<int> exitCode) {
  ScreenState next = m_screen;
  next.Launching = false;
  next.Starting = false;
  if (exitCode) {
    Log("[launcher] o jogo saiu antes da janela (código " + std::to_string(*exitCode) + ")");
    // An exit code of 3 is stored as "#3".
    next.LaunchError = "#" + std::to_string(*exitCode);
  } else {
    Log("[launcher] janela do jogo aberta: o launcher continua aberto");
  }
  Replace(std::move(next));
}

// The first call lists the running games on the UI thread. If there are none it allows the update,
// and `NextCheck`, no longer 0, lets later calls through without another look. Otherwise it
// refuses and repeats the listing on a task about once a second. When a listing comes back empty,
// `WaitingForGame` is cleared and the next call passes by the same `NextCheck` test.
bool LauncherController::GamesAllowApply(double now) {
  if (!m_apply.WaitingForGame) {
    if (m_apply.NextCheck != 0) return true;
    m_apply.NextCheck = now + 1;
    std::vector<RunningGame> running = GameProcesses::RunningIn(m_session.Layout.GamesDir());
    if (running.empty()) return true;
    m_apply.WaitingForGame = true;
    std::vector<std::string> names;
    for (const auto& game : running) {
      names.push_back(PathToUtf8(game.ImagePath.filename()) + " pid " + std::to_string(game.ProcessId));
    }
    Log("[launcher] atualização pronta; esperando o jogo fechar para aplicar (" + Join(names, ", ") + ")");
    return false;
  }
  if (m_apply.NextCheck <= now && !m_apply.CheckBusy) {
    // Keeps a single listing in flight even if it takes longer than a second. The flag is cleared
    // in the queued call, so `m_apply` is used on the UI thread only and needs no lock.
    m_apply.CheckBusy = true;
    m_apply.NextCheck = now + 1;
    m_tasks.Start([this] {
      std::size_t count = GameProcesses::RunningIn(m_session.Layout.GamesDir()).size();
      Post([this, count] {
        m_apply.CheckBusy = false;
        if (count == 0 && m_apply.WaitingForGame) {
          m_apply.WaitingForGame = false;
          Log("[launcher] jogo fechado: aplicando a atualização");
        }
      });
    });
  }
  return false;
}

void LauncherController::PickGame(ChosenGame game) {
  if (game == m_screen.Choice || m_screen.Launching || m_screen.Starting) return;
  m_clients.Reports().Choose(game);
  ScreenState next = m_screen;
  next.Choice = game;
  next.Version.Game = game;
  // This version belonged to the previous game; `RefreshInstalled` fills in the new one during the
  // next run.
  next.Version.Installed.reset();
  Replace(std::move(next));
  GameChoice::Write(m_session.Layout.StateFile(), game);
  Log("[launcher] versão do jogo: " + std::string(ClientOf(game).Name()));
  // Before the first run there is nothing to restart: the tick will start it with the choice made
  // here.
  if (m_runs.ContentStarted) StartContent();
}

void LauncherController::PickLanguage(const std::string& code) {
  if (code == m_screen.Language || !LauncherTexts::IsCode(code)) return;
  bool stored = m_session.Settings.StoreLanguage(code);
  // A language that could not be stored still applies to this session; the log notes it.
  m_session.Language = code;
  ScreenState next = m_screen;
  next.Language = code;
  Replace(std::move(next));
  Log("[launcher] idioma " + code + (stored ? "" : " (não gravado)"));
  LoadNews();
}

void LauncherController::LoadNews() {
  int run = ++m_runs.News;
  ScreenState next = m_screen;
  next.News.reset();
  Replace(std::move(next));
  std::string language = m_screen.Language;
  std::stop_token cancel = m_cancel.get_token();
  m_tasks.Start([this, run, language, cancel] {
    std::vector<NewsItem> items;
    try {
      items = LauncherNews::FetchAsync(*m_session.Http, m_session.Config.ApiUrl, m_session.Config.SiteUrl, language,
                                       cancel);
    } catch (const std::exception& error) {
      if (cancel.stop_requested()) return;
      Log("[launcher] notícias: " + std::string(KindName(KindOf(error))) + ": " + error.what());
    }
    // A failed fetch posts too, with an empty list, so `News` stays unset only while loading.
    Post([this, run, language, items = std::move(items)] {
      // Picking a language twice in quick succession leaves two fetches under way; only the later
      // one may fill the record.
      if (run != m_runs.News) return;
      ScreenState loaded = m_screen;
      loaded.News = items;
      Replace(std::move(loaded));
      if (m_session.ShotsDir) {
        QTimer::singleShot(1000, this, [this, language] { m_hooks.Shot("news-" + language, true); });
      }
    });
  });
}

bool LauncherController::GameRunning() {
  try {
    return GameProcesses::ModernRunning();
  } catch (const std::exception&) {
    // `RunContent` calls this outside its own `try`, so an exception must not leave here; a failed
    // listing counts as no game running.
    return false;
  }
}

}  // namespace vellmar
