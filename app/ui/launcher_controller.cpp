#include "ui/launcher_controller.h"

#include <fmt/format.h>
#include <QTimer>

#include "base/paths.h"
#include "base/text.h"
#include "games/classic_options.h"
#include "games/game_processes.h"
#include "games/game_start.h"
#include "maintenance/housekeeping.h"
#include "platform/system_info.h"
#include "program.h"
#include "texts/launcher_news.h"
#include "ui/launcher_view.h"
#include "ui/options_view.h"

namespace vellmar {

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
  return fmt::format("AssetsView {{ Kind = {}, Step = {}, Version = {}, Downloaded = {}, Error = {} }}", NameOf(Kind),
                     NameOf(Step), Version, Downloaded, Error);
}

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(50);
constexpr auto kGameWindowWait = std::chrono::seconds(30);
constexpr auto kGameWatchStep = std::chrono::milliseconds(250);

std::string TrimEnd(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

}  // namespace

LauncherController::LauncherController(Session& session)
    : m_session(session),
      m_language(session.Language),
      m_texts(&LauncherTexts::For(session.Language)),
      m_updater(session.Http),
      m_choice(GameChoice::Read(session.Layout.StateFile(), true)) {
  m_updater.SetLog([this](const std::string& line) { Log(line); });
  ContentSinks modernSinks{
      [this](const std::string& line) { Log(line); },
      [this](ContentStep step, const SyncProgress& progress) { ReportProgress(ChosenGame::Modern, step, progress); },
      [this](ContentStep step) { ReportProgress(ChosenGame::Modern, step, std::nullopt); }};
  ContentSinks classicSinks{
      [this](const std::string& line) { Log(line); },
      [this](ContentStep step, const SyncProgress& progress) { ReportProgress(ChosenGame::Classic, step, progress); },
      [this](ContentStep step) { ReportProgress(ChosenGame::Classic, step, std::nullopt); }};
  m_modern = std::make_unique<ModernGame>(session.Layout, session.Config, session.Http, modernSinks,
                                          ModernGame::DefaultLegacyAssetsDir());
  m_classic = std::make_unique<ClassicGame>(session.Layout, session.Config, session.Http, classicSinks,
                                            ContentTuning{6, 1000, 2000});
}

LauncherController::~LauncherController() {
  m_cancel.request_stop();
  if (m_contentCancel) m_contentCancel->request_stop();
}

void LauncherController::Log(const std::string& text) const { m_session.Log->Write(text); }

void LauncherController::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

double LauncherController::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clock).count();
}

void LauncherController::ReportProgress(ChosenGame game, ContentStep step,
                                        const std::optional<SyncProgress>& progress) {
  // Reports of the installer that is not chosen are late reports of an abandoned run.
  if (m_choice.load() != game) return;
  std::lock_guard lock(m_progressLock);
  m_stepBox = step;
  m_progress = progress;
}

ContentStep LauncherController::CurrentStep() const {
  std::lock_guard lock(m_progressLock);
  return m_stepBox;
}

std::optional<SyncProgress> LauncherController::CurrentProgress() const {
  std::lock_guard lock(m_progressLock);
  return m_progress;
}

std::optional<std::string> LauncherController::InstalledVersion(ChosenGame game) const {
  std::lock_guard lock(m_installedLock);
  return game == ChosenGame::Classic ? m_classicInstalled : m_modernInstalled;
}

std::optional<std::string> LauncherController::ChannelVersion(ChosenGame game) const {
  return game == ChosenGame::Classic ? m_classic->ChannelVersion() : m_modern->ChannelVersion();
}

void LauncherController::Attach(QWidget* window) {
  m_window = window;
  std::string logsDir = PathToUtf8(m_session.Layout.LogsDir());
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
  m_updater.SetTrust(StoreTrust::From(config.TrustedKeys, m_session.Layout.StateFile()));
  m_updater.CheckAndDownloadAsync(config.UpdateUrl, config.UpdateChannel, cancel, config.UpdatePackagesUrl);
  m_timer = new QTimer(this);
  m_timer->setInterval(kTickInterval);
  connect(m_timer, &QTimer::timeout, this, &LauncherController::Tick);
  m_timer->start();
}

void LauncherController::FirstFrameShown() {
  if (m_firstFrameLogged) return;
  m_firstFrameLogged = true;
  Log("[launcher] primeira tela em " + std::to_string(platform::SinceProcessStart().count()) +
      " ms (desde o início do processo)");
}

void LauncherController::Tick() {
  m_now = Now();
  QaOptions();
  UpdateState state = m_updater.State();
  if (!m_lastUpdate || *m_lastUpdate != state) {
    if (!m_lastUpdate || m_lastUpdate->Kind != state.Kind) {
      Log(TrimEnd("[launcher] atualização: " + std::string(ToString(state.Kind)) + " " + state.Version + " " +
                  state.Message));
    }
    m_lastUpdate = state;
    m_view->RenderVersion();
    m_view->RenderUpdate();
    m_view->RenderPlay();
  }
  if (!m_contentStarted && PlayGate::UpdateAllowsPlay(m_lastUpdate)) StartContent();
  if ((m_assets.Kind == AssetsViewKind::Checking || m_assets.Kind == AssetsViewKind::Progress) && m_contentStarted &&
      m_contentGate == AssetsGate::Pending) {
    ContentStep step = CurrentStep();
    bool hasProgress = CurrentProgress().has_value();
    if (hasProgress && (m_assets.Kind != AssetsViewKind::Progress || step != m_assets.Step)) {
      m_assets = {AssetsViewKind::Progress, step, "", 0, ""};
    } else if (!hasProgress && step != m_assets.Step) {
      m_assets = {AssetsViewKind::Checking, step, "", 0, ""};
    }
    m_view->RenderAssets();
  }
  ApplyReadyUpdate();
  m_view->RenderVersion();
  GateView gate = Gate();
  Shot(std::string(NameOf(gate.Kind)) + "-" + std::string(NameOf(m_assets.Step)) + "-" +
           std::string(NameOf(m_assets.Kind)),
       false);
  Automate(gate);
}

void LauncherController::ApplyReadyUpdate() {
  if (!m_lastUpdate || m_lastUpdate->Kind != UpdateKind::Ready || m_applying) return;
  if (m_applyAt < 0) {
    m_applyAt = m_now + 1;  // a one-second grace so that the restarting state is seen
    return;
  }
  if (m_now < m_applyAt || !GamesAllowApply()) return;
  m_applying = true;
  Shot("restarting", true);
  if (m_updater.ApplyOnExit(Program::Args())) {
    Log("[launcher] saindo para o Update.exe aplicar a atualização");
    CloseWindow();
  }
}

void LauncherController::Automate(const GateView& gate) {
  const Session& session = m_session;
  if (gate.Kind != GateKind::Play || m_launching || !(session.ExitOnPlay || session.Autoplay)) return;
  if (session.Options && m_qaStep < 5) return;
  if (m_playTicks++ != 7) return;
  Shot("Play-final", true);
  Log(session.ExitOnPlay ? "[launcher] Jogar liberado; --exit-on-play"
                         : "[launcher] Jogar liberado; --autoplay: clicando");
  if (session.ExitOnPlay && !session.Autoplay) {
    m_launching = true;
    QTimer::singleShot(500, this, [this] { CloseWindow(); });
  } else {
    m_view->PressPlay();
  }
}

void LauncherController::CloseWindow() {
  if (m_window) m_window->close();
}

void LauncherController::StartContent() {
  m_contentStarted = true;
  m_contentGate = AssetsGate::Pending;
  m_assets = {AssetsViewKind::Checking, ContentStep::Game, "", 0, ""};
  {
    std::lock_guard lock(m_progressLock);
    m_stepBox = ContentStep::Game;
    m_progress.reset();
  }
  m_launchError.reset();
  m_view->RenderAssets();
  m_view->RenderPlay();
  if (m_contentCancel) m_contentCancel->request_stop();
  auto source = std::make_shared<std::stop_source>();
  // Linked to the view's own token: closing the window ends the run too.
  auto link = std::make_shared<std::stop_callback<std::function<void()>>>(
      m_cancel.get_token(), std::function<void()>([source] { source->request_stop(); }));
  m_contentCancel = source;
  int run = ++m_contentRun;
  ChosenGame game = m_choice;
  m_view->RenderVersion();
  m_tasks.Start([this, source, link, run, game] {
    std::stop_token token = source->get_token();
    ContentResult result = RunContent(game, token);
    if (token.stop_requested()) return;
    Post([this, run, game, result] {
      if (run == m_contentRun) ShowContentResult(game, result);
    });
  });
}

ContentResult LauncherController::RunContent(ChosenGame game, const std::stop_token& cancel) {
  RefreshInstalled(game);
  ContentResult result;
  try {
    result = game == ChosenGame::Classic ? m_classic->InstallAsync(cancel) : m_modern->InstallAsync(cancel);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) return result;  // a superseded run: nobody reads its result
    Log("[launcher] instalação: " + std::string(KindName(KindOf(error))) + ": " + error.what());
    result = ContentResult{ContentOutcome::Failed, CurrentStep(), "", 0, error.what(), "", 0};
  }
  RefreshInstalled(game);
  bool installed = result.Outcome == ContentOutcome::Done || result.Outcome == ContentOutcome::OfflineInstalled ||
                   result.Outcome == ContentOutcome::Dev;
  if (game == ChosenGame::Modern && installed && !result.GameVersion.empty()) {
    bool running = GameRunning();
    auto text = Housekeeping::ClearCacheOnVersionChange(m_session.Layout.StateFile(), "modern", result.GameVersion,
                                                        m_session.Settings.UserDir, running);
    if (text) {
      Log("[limpeza] " + *text);
    } else if (running) {
      Log("[limpeza] jogo aberto: cache de shaders não conferido");
    }
  }
  return result;
}

void LauncherController::RefreshInstalled(ChosenGame game) {
  {
    std::lock_guard lock(m_installedLock);
    if (game == ChosenGame::Classic) {
      m_classicInstalled = m_classic->InstalledVersion();
    } else {
      m_modernInstalled = m_modern->InstalledVersion();
    }
  }
  Post([this] { m_view->RenderVersion(); });
}

void LauncherController::ShowContentResult(ChosenGame game, const ContentResult& result) {
  Log(TrimEnd("[launcher] jogo (" + ChoiceName(game) + "): " + std::string(NameOf(result.Outcome)) + " (" +
              std::string(NameOf(result.Step)) + ") " + result.Version + " " + result.Error));
  switch (result.Outcome) {
    case ContentOutcome::Done:
      m_assets = {AssetsViewKind::Done, result.Step, result.Version, result.Downloaded, ""};
      m_contentGate = AssetsGate::Ready;
      break;
    case ContentOutcome::OfflineInstalled:
      m_assets = {AssetsViewKind::OfflineInstalled, result.Step, result.Version, 0, ""};
      m_contentGate = AssetsGate::Ready;
      break;
    case ContentOutcome::ListFailed:
      m_assets = {AssetsViewKind::ListFailed, result.Step, "", 0, result.Error};
      m_contentGate = AssetsGate::Failed;
      break;
    case ContentOutcome::Dev: {
      m_assets = {AssetsViewKind::Dev, result.Step, "", 0, ""};
      bool exists = game == ChosenGame::Classic ? m_classic->ExeExists() : m_modern->ExeExists();
      m_contentGate = exists ? AssetsGate::Ready : AssetsGate::Failed;
      break;
    }
    case ContentOutcome::Failed: {
      std::string error = result.FailedFiles > 0 ? m_texts->AssetsFailures(result.FailedFiles) : result.Error;
      m_assets = {AssetsViewKind::Failed, result.Step, "", 0, error};
      m_contentGate = AssetsGate::Failed;
      break;
    }
  }
  m_view->RenderAssets();
  m_view->RenderPlay();
}

void LauncherController::OnPlayClick() {
  GateAction action = PlayGate::ActionOf(Gate());
  Log("[launcher] clique: " + std::string(NameOf(action)));
  switch (action) {
    case GateAction::Play:
      m_view->HideLanguageDropDown();
      if (m_view->Options().IsOpen()) m_view->Options().Cancel();
      StartGame();
      break;
    case GateAction::RetryUpdate: {
      m_lastUpdate = UpdateState{UpdateKind::Checking, "", 0, 0, "", false};
      const LauncherConfig& config = m_session.Config;
      m_updater.CheckAndDownloadAsync(config.UpdateUrl, config.UpdateChannel, m_cancel.get_token(),
                                      config.UpdatePackagesUrl);
      m_view->RenderUpdate();
      m_view->RenderPlay();
      break;
    }
    case GateAction::RetryAssets: StartContent(); break;
    case GateAction::None: break;
  }
}

void LauncherController::WriteClassicOptions() {
  const std::filesystem::path dir = m_session.Layout.ClassicDir();
  try {
    bool changed = ClassicOptions::WriteLanguage(dir, m_language);
    Log("[launcher] LauncherOption.if: Language:" + m_language + (changed ? " gravado" : " (já estava)"));
    int mode = m_session.Settings.WindowMode();
    std::optional<Size2> size = m_session.Settings.Resolution();
    changed = ClassicOptions::WriteVideo(dir, mode, size);
    Log("[launcher] LauncherOption.if: DisplayMode:" + std::to_string(mode) +
        " Resolution:" + (size ? size->ToString() : "padrão") + (changed ? " gravado" : " (já estava)"));
  } catch (const std::exception& error) {
    Log(std::string("[launcher] LauncherOption.if não gravado: ") + error.what());
  }
}

void LauncherController::StartGame() {
  m_launching = true;
  m_starting = true;
  m_launchError.reset();
  m_view->RenderPlay();
  m_view->RenderGames();
  ChosenGame game = m_choice;
  std::filesystem::path exe =
      game == ChosenGame::Classic ? m_session.Layout.ClassicExe() : m_session.Layout.ModernExe();
  try {
    if (game == ChosenGame::Classic) WriteClassicOptions();
    platform::ProcessStartInfo info =
        game == ChosenGame::Classic ? GameStart::ClassicStartInfo(exe) : GameStart::ModernStartInfo(exe, {});
    auto process = std::make_shared<platform::Process>(game == ChosenGame::Classic ? GameStart::StartClassic(exe)
                                                                                   : GameStart::Start(exe));
    m_games.push_back(process);
    Log("[launcher] jogo aberto: " + PathToUtf8(exe) + " " + Join(info.Arguments, " ") + " (pid " +
        std::to_string(process->Id()) + ")");
    Shot("starting", true);
    if (m_session.ExitOnPlay) {
      Log("[launcher] --exit-on-play: fechando o jogo aberto pelo QA e saindo");
      process->Kill();
      CloseWindow();
      return;
    }
    WatchGame(process);
  } catch (const std::exception& error) {
    Log("[launcher] o jogo não abriu: " + std::string(KindName(KindOf(error))) + ": " + error.what());
    m_launching = false;
    m_starting = false;
    m_launchError = error.what();
    m_view->RenderAssets();
    m_view->RenderPlay();
    m_view->RenderGames();
  }
}

void LauncherController::WatchGame(std::shared_ptr<platform::Process> process) {
  std::stop_token cancel = m_cancel.get_token();
  m_tasks.Start([this, process, cancel] {
    auto deadline = std::chrono::steady_clock::now() + kGameWindowWait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (process->HasExited()) {
        int code = process->Wait();
        Post([this, code] { GameExitedEarly(code); });
        return;
      }
      if (platform::HasVisibleWindow(process->Id()) == true) break;
      if (!WaitFor(cancel, kGameWatchStep)) return;
    }
    Post([this] { GameWindowShown(); });
  });
}

void LauncherController::GameWindowShown() {
  Log("[launcher] janela do jogo aberta: o launcher continua aberto");
  m_launching = false;
  m_starting = false;
  m_view->RenderPlay();
  m_view->RenderGames();
}

void LauncherController::GameExitedEarly(int code) {
  Log("[launcher] o jogo saiu antes da janela (código " + std::to_string(code) + ")");
  m_launching = false;
  m_starting = false;
  m_launchError = "#" + std::to_string(code);
  m_view->RenderAssets();
  m_view->RenderPlay();
  m_view->RenderGames();
}

bool LauncherController::GamesAllowApply() {
  if (!m_waitingForGame) {
    if (m_nextGameCheck != 0) return true;
    m_nextGameCheck = m_now + 1;
    std::vector<RunningGame> running = GameProcesses::RunningIn(m_session.Layout.GamesDir());
    if (running.empty()) return true;
    m_waitingForGame = true;
    std::vector<std::string> names;
    for (const auto& game : running) {
      names.push_back(PathToUtf8(game.ImagePath.filename()) + " pid " + std::to_string(game.ProcessId));
    }
    Log("[launcher] atualização pronta; esperando o jogo fechar para aplicar (" + Join(names, ", ") + ")");
    return false;
  }
  if (m_nextGameCheck <= m_now && !m_gameCheckBusy) {
    m_gameCheckBusy = true;
    m_nextGameCheck = m_now + 1;
    m_tasks.Start([this] {
      std::size_t count = GameProcesses::RunningIn(m_session.Layout.GamesDir()).size();
      Post([this, count] {
        m_gameCheckBusy = false;
        if (count == 0 && m_waitingForGame) {
          m_waitingForGame = false;
          Log("[launcher] jogo fechado: aplicando a atualização");
        }
      });
    });
  }
  return false;
}

void LauncherController::PickGame(ChosenGame game) {
  if (game == m_choice || m_launching || m_starting) return;
  m_choice = game;
  GameChoice::Write(m_session.Layout.StateFile(), game);
  Log("[launcher] versão do jogo: " + ChoiceName(game));
  m_view->RenderGames();
  if (m_contentStarted) StartContent();
}

void LauncherController::PickLanguage(const std::string& code) {
  if (code == m_language || !LauncherTexts::IsCode(code)) return;
  bool stored = m_session.Settings.StoreLanguage(code);
  m_language = code;
  m_session.Language = code;
  m_texts = &LauncherTexts::For(code);
  Log("[launcher] idioma " + code + (stored ? "" : " (não gravado)"));
  m_view->RenderTexts();
  LoadNews();
}

void LauncherController::LoadNews() {
  int run = ++m_newsRun;
  m_news.reset();
  m_view->RenderNews();
  std::string language = m_language;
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
    Post([this, run, language, items = std::move(items)] {
      if (run != m_newsRun) return;
      m_news = items;
      m_view->RenderNews();
      if (m_session.ShotsDir) QTimer::singleShot(1000, this, [this, language] { Shot("news-" + language, true); });
    });
  });
}

void LauncherController::QaOptions() {
  if (!m_session.Options || m_qaStep > 4 || m_now < 2.5 + 0.6 * m_qaStep) return;
  std::string script = *m_session.Options;
  std::size_t colon = script.find(':');
  int mode = std::clamp(ParseInt32(script.substr(0, colon)).value_or(0), 0, 2);
  std::optional<Size2> size = colon == std::string::npos ? std::nullopt : Size2::Parse(script.substr(colon + 1));
  OptionsView& options = m_view->Options();
  switch (m_qaStep) {
    case 0:
      m_view->PressSettings();
      Shot("options-open", false);
      break;
    case 1:
      options.SetFullscreen(false);
      options.SetSize(size);
      Shot("options-size", false);
      break;
    case 2:
      options.SetFullscreen(mode != 0);
      if (mode != 0) options.SetFullscreenMode(mode == 2 ? 2 : 1);
      Shot("options-mode", false);
      break;
    case 3:
      options.Save();
      Shot("options-saved", false);
      break;
    case 4: {
      std::optional<Size2> stored = m_session.Settings.Resolution();
      Log("[launcher] QA opções: salvo modo=" + std::to_string(m_session.Settings.WindowMode()) +
          " tamanho=" + (stored ? stored->ToString() : "default"));
      break;
    }
  }
  ++m_qaStep;
}

bool LauncherController::GameRunning() {
  try {
    return GameProcesses::ModernRunning();
  } catch (const std::exception&) {
    return false;
  }
}

void LauncherController::Shot(const std::string& name, bool force) {
  if (!m_session.ShotsDir || !m_window) return;
  if (!force && name == m_lastShot) return;
  m_lastShot = name;
  ++m_shotCount;
  std::string file = fmt::format("launcher-{}-{:02}-{}.png", platform::ProcessId(), m_shotCount, name);
  if (force) {
    CaptureNow(file);
  } else {
    QTimer::singleShot(150, this, [this, file] { CaptureNow(file); });
  }
}

void LauncherController::CaptureNow(const std::string& file) {
  if (!m_window) return;
  std::filesystem::path path = PathFromUtf8(*m_session.ShotsDir) / PathFromUtf8(file);
  QPixmap picture = m_window->grab();
  if (picture.save(QString::fromStdString(PathToUtf8(path)), "PNG")) {
    Log("[launcher] captura " + PathToUtf8(path));
  } else {
    Log("[launcher] captura falhou: não foi possível gravar " + PathToUtf8(path));
  }
}

}  // namespace vellmar
