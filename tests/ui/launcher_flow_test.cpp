// The window's flow end to end, offscreen, against a store on 127.0.0.1: checked through the log
// and the capture names, as a player's session would show it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "base/text.h"
#include "session.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "ui/launcher_controller.h"
#include "ui/launcher_view.h"
#include "ui/options_view.h"
#include "ui/text_block.h"

namespace vellmar {
namespace {

using testing::HasSubstr;

// Two entries, which the language test counts after a reload.
constexpr const char* kNews = R"([
  {"newsId": 3, "title": "Festival", "news": {"dtPublish": "2026-12-15T18:00:00Z", "typeId": 2, "type": {"color": "orange"}}},
  {"newsId": 2, "title": "Maintenance", "news": {"dtPublish": "2026-12-12T09:30:00Z", "typeId": 3, "type": {"color": "negative"}}}
])";

// Holds a whole launcher session for one test: a local store server, a temporary root directory,
// and the session, controller and window started on them. Tests act through the controller and
// then wait for log lines, because the log shows what happened in which order.
class LauncherFlowTest : public testing::Test {
 protected:
  LauncherFlowTest() : m_server({}, test::Scheme::Http) {
    // The returned manifest is kept because a test needs the hash of the executable to find its
    // object on the server.
    m_modern = test::PutStore(m_server, "/store/", GameLayout::DefaultModernChannel(), "1.0.0",
                              {{"VellmarOnline.exe", "#!/bin/sh\nexit 3\n"}, {"readme.txt", "modern"}});
    test::PutStore(m_server, "/store/", "classic", "7.0.0",
                   {{"main.exe", "#!/bin/sh\nexit 0\n"}, {"main.ini", "[Main]\n"}});
    // Three files for the modern game's assets step. Classic has no such step here, so its run
    // ends with "Done (Game)".
    test::PutFlat(m_server, "/assets/", "2.0.0",
                  {{"audio/a.ogg", "ogg"}, {"audio/a.wav", "wav"}, {"data/x.bin", test::Content(5000, 1)}});
    m_server.Put("/api/common/home/last-news", kNews);
  }

  ~LauncherFlowTest() override {
    // The window goes before the controller, and both before the session they were built from.
    m_view.reset();
    m_controller.reset();
  }

  /// Writes the local configuration and starts the window with `args`.
  void Start(std::vector<std::string> args, const std::string& storeUrl = "") {
    std::string base = m_server.BaseUrl();
    // Written before Session::Create, which is given this directory. The game and asset addresses
    // point to the test server, and the empty update address is what the log later reports as
    // "Disabled".
    test::WriteFile(m_root / "launcher.local.json",
                    "{\"updateUrl\": \"\", \"apiUrl\": \"" + base + "api/common\", \"patchRequestsPerSecond\": 0," +
                        "\"modern\": {\"storeUrl\": \"" + (storeUrl.empty() ? base + "store/" : storeUrl) +
                        "\", \"assetsUrl\": \"" + base + "assets/\", \"assetsPackUrl\": \"\"}}");
    args.push_back("--shots=" + (m_root / "shots").string());
    args.push_back("--userdir=" + (m_root / "user").string());
    m_session = Session::Create(m_root.Path(), args);
    m_controller = std::make_unique<LauncherController>(*m_session);
    m_view = std::make_unique<LauncherView>(*m_session);
    // The controller gets the view before Attach, and the window is shown last, once both are
    // connected and the size is fixed.
    m_controller->SetView(m_view.get());
    m_view->resize(1280, 720);
    m_controller->Attach(m_view.get());
    m_view->show();
  }

  // Reads the whole file anew on each call, so a copy taken earlier does not see later lines.
  std::string Log() const { return test::ReadFile(m_root / "logs" / "launcher.log"); }

  /// The text of the view's text element named `name`.
  std::string Text(const char* name) const {
    auto* block = m_view->findChild<TextBlock*>(name);
    // A missing element gives a marker text and not a crash, so a failed comparison names the
    // element.
    return block ? block->text().toStdString() : "(no " + std::string(name) + ")";
  }

  /// Runs the event loop until the log holds `text` (or 20 s pass).
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The steady clock keeps the limit correct if the system time is changed meanwhile.
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find(text) != std::string::npos) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::vector<std::string> Captures() const {
    std::vector<std::string> names;
    // directory_iterator throws on a missing directory, and there is none before the first
    // capture.
    if (!std::filesystem::exists(m_root / "shots")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "shots")) {
      std::string name = entry.path().filename().string();
      // Cuts off the variable prefix. The search starts at index 9, past a dash at index 8, and
      // the name begins after the second dash found from there:
      // "aaaaaaaa-bbbbbb-ccc-Play-Assets-Done.png" gives "Play-Assets-Done.png".
      names.push_back(name.substr(name.find('-', name.find('-', 9) + 1) + 1));
    }
    return names;
  }

  // The order matters: members are destroyed in reverse, so the session ends before its directory
  // and the server go away.
  test::StoreServer m_server;
  AssetManifest m_modern{"0", "", {}};
  test::TempDir m_root;
  std::unique_ptr<Session> m_session;
  std::unique_ptr<LauncherController> m_controller;
  std::unique_ptr<LauncherView> m_view;
};

TEST_F(LauncherFlowTest, InstallsTheModernClientThenPlays) {
  Start({});
  ASSERT_TRUE(WaitFor("[launcher] jogo (modern): Done (Assets) 2.0.0")) << Log();
  std::string log = Log();
  std::string base = m_server.BaseUrl();
  // Fragments of the expected log in order: start, self-update check, game, assets, final result.
  // The file counts match what the constructor put on the server.
  std::vector<std::string> inOrder = {
      "[launcher] início ",
      "[launcher] atualização: Disabled  não instalado pelo Setup",
      "[jogo] " + base + "store/channels/" + GameLayout::DefaultModernChannel() + ".json: 1.0.0 (2 arquivos) -> " +
          (m_root / "games" / "modern").string(),
      "[jogo] pronto: 1.0.0, 2 arquivos, 2 baixados",
      "[patch] " + base + "assets/.zd-manifest.json: 2.0.0 (3 arquivos) -> " +
          (m_root / "games" / "modern" / "assets").string(),
      "[patch] pronto: 2.0.0",
      "[launcher] jogo (modern): Done (Assets) 2.0.0",
  };
  // Each search starts where the previous line was found, so a line that appears only earlier in
  // the log counts as missing.
  std::size_t at = 0;
  for (const auto& line : inOrder) {
    std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
  EXPECT_THAT(log, HasSubstr("[launcher] primeira tela em "));
  EXPECT_EQ(m_controller->Screen().Gate.Kind, GateKind::Play);
  // The capture is taken after the result is logged, so its name has to be awaited before the
  // directory is read.
  ASSERT_TRUE(WaitFor("Play-Assets-Done.png"));
  EXPECT_THAT(Captures(), testing::Contains("Play-Assets-Done.png"));

  // The demo client exits at once with code 3: no window, the launcher shows why.
  m_controller->OnPlayClick();
  // Checked without running the event loop, so the click must log and start the process before it
  // returns.
  EXPECT_THAT(Log(), HasSubstr("[launcher] clique: Play"));
  EXPECT_THAT(Log(),
              HasSubstr("[launcher] jogo aberto: " + (m_root / "games" / "modern" / "VellmarOnline.exe").string() +
                        " ++ --no-launcher /LauncherStart (pid "));
  ASSERT_TRUE(WaitFor("[launcher] o jogo saiu antes da janela (código 3)"));
  // The exit code of the shell script, 3, reaches the screen state as "#3", and Launching is
  // cleared so that the launcher is usable again.
  EXPECT_EQ(m_controller->Screen().LaunchError, "#3");
  EXPECT_FALSE(m_controller->Screen().Launching);
}

TEST_F(LauncherFlowTest, AGameSwitchCancelsTheRunAndDropsItsLateResult) {
  // Objects are stored under the first two digits of their hash: one starting with "ab12" lies at
  // "/store/objects/ab/ab12...". The stall on this one keeps the modern run unfinished while the
  // game is switched.
  const std::string sha = m_modern.Files().At("VellmarOnline.exe").Sha256.Hex();
  m_server.AddFault({.Path = "/store/objects/" + sha.substr(0, 2) + "/" + sha, .StallAfter = 1});
  Start({});
  // Waits for the plan, so the switch interrupts a run that is really under way.
  ASSERT_TRUE(WaitFor("[jogo] plano:"));
  m_controller->PickGame(ChosenGame::Classic);
  ASSERT_TRUE(WaitFor("[launcher] jogo (classic): Done (Game) 7.0.0")) << Log();
  EXPECT_THAT(Log(), HasSubstr("[launcher] versão do jogo: classic"));
  // Gives a late result of the cancelled run the chance to arrive before its absence is checked.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Matches any outcome line for the modern game, a failure or cancellation included.
  EXPECT_THAT(Log(), testing::Not(HasSubstr("[launcher] jogo (modern)")));
  EXPECT_EQ(m_controller->Screen().Assets.Kind, AssetsViewKind::Done);
  // The choice is also written to disk, so the next start opens with Classic.
  EXPECT_EQ(GameChoice::Read(m_root / "state.json", true), ChosenGame::Classic);
}

TEST_F(LauncherFlowTest, AFailedRunOffersARetryThatSucceeds) {
  // The pointer is missing until the retry. (A fresh install also asks for it to open its download
  // connections early, so a fault that counted requests could be spent on those.)
  m_server.AddFault({.Path = "/store/channels/" + GameLayout::DefaultModernChannel() + ".json", .Status = 404});
  Start({});
  ASSERT_TRUE(WaitFor("[launcher] jogo (modern): ListFailed (Game)")) << Log();
  EXPECT_EQ(m_controller->Screen().Gate.Kind, GateKind::AssetsFailed);
  ASSERT_TRUE(WaitFor("AssetsFailed-Game-ListFailed.png")) << "the failed state is captured";
  // The fault must be gone before the click, because the click starts the retry.
  m_server.ClearFaults();
  m_controller->OnPlayClick();
  EXPECT_THAT(Log(), HasSubstr("[launcher] clique: RetryAssets"));
  // The failed run logged no "Done" line, so this match can only come from the retry.
  ASSERT_TRUE(WaitFor("[launcher] jogo (modern): Done (Assets) 2.0.0")) << Log();
}

TEST_F(LauncherFlowTest, TooLittleDiskSpaceSaysHowMuchInThePlayersLanguageAndOffersARetry) {
  // A patch that no disk holds: 32 PiB in one file.
  constexpr std::int64_t kNeeded = std::int64_t{1} << 55;
  // Replaces only the asset manifest. The game itself still installs, so the failure belongs to
  // the assets step. The hash is a dummy of 64 letters, since the run stops before the file is
  // fetched.
  m_server.Put("/assets/.zd-manifest.json",
               R"({"version": "2.0.0", "created": "2026-01-01T00:00:00Z", "files": {"data/huge.bin": {"size": )" +
                   std::to_string(kNeeded) + R"(, "sha256": ")" + std::string(64, 'a') + R"("}}})");
  Start({"--lang=pol"});
  ASSERT_TRUE(WaitFor("[launcher] jogo (modern): Failed (Assets)")) << Log();
  EXPECT_THAT(Log(), HasSubstr("[patch] falhou: espaço insuficiente em "));
  const ScreenState& screen = m_controller->Screen();
  EXPECT_EQ(screen.Assets.Kind, AssetsViewKind::Failed);
  // Fatal, because the shortage is dereferenced below.
  ASSERT_TRUE(screen.Assets.Shortage);
  EXPECT_EQ(screen.Assets.Shortage->NeededBytes, kNeeded);
  EXPECT_GT(screen.Assets.Shortage->FreeBytes, 0);
  EXPECT_EQ(screen.Gate.Kind, GateKind::AssetsFailed);
  EXPECT_EQ(PlayGate::ActionOf(screen.Gate), GateAction::RetryAssets);

  const LauncherTexts& polish = LauncherTexts::For("pol");
  // Built from the free space the run recorded, not from a new query, since the free space may
  // change in between.
  const std::string noSpace = polish.AssetsNoSpace(Mb(kNeeded), Mb(screen.Assets.Shortage->FreeBytes));
  // The window renders the record on its next tick.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Text("assetsLine") != noSpace && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(Text("assetsLine"), noSpace);
  EXPECT_EQ(Text("assetsLine2"), polish.AssetsNoSpaceHint());
  EXPECT_EQ(Text("playLabel"), polish.RetryLabel());
  // The space check comes before the target file is created, so nothing is left behind.
  EXPECT_FALSE(std::filesystem::exists(m_root / "games" / "modern" / "assets" / "data" / "huge.bin"));

  // Space is made (here: the patch shrinks) and Play retries.
  test::PutFlat(m_server, "/assets/", "2.0.0", {{"data/x.bin", test::Content(5000, 1)}});
  m_controller->OnPlayClick();
  EXPECT_THAT(Log(), HasSubstr("[launcher] clique: RetryAssets"));
  ASSERT_TRUE(WaitFor("[launcher] jogo (modern): Done (Assets) 2.0.0")) << Log();
}

TEST_F(LauncherFlowTest, TheOptionsScriptStoresTheVideoSettings) {
  // The argument holds the window mode and the size, separated by a colon.
  Start({"--options=2:1600x900"});
  // Waiting for the script's closing line makes sure that the settings file is written before it
  // is read.
  ASSERT_TRUE(WaitFor("[launcher] QA opções: salvo modo=2 tamanho=1600x900")) << Log();
  EXPECT_THAT(Log(), HasSubstr("[launcher] opções: abertas (modo 0, tamanho default)"));
  EXPECT_THAT(Log(), HasSubstr("[launcher] opções: salvas (modo 2, tamanho 1600x900)"));
  // The file lies in the directory passed as --userdir, so the player's own settings stay
  // untouched.
  std::string cfg = test::ReadFile(m_root / "user" / "performance.cfg");
  EXPECT_THAT(cfg, HasSubstr("[video]"));
  EXPECT_THAT(cfg, HasSubstr("windowMode=2"));
  EXPECT_THAT(cfg, HasSubstr("resolution=\"1600x900\""));
}

TEST_F(LauncherFlowTest, ALanguageChangeIsStoredAndReloadsTheNews) {
  Start({"--lang=eng"});
  ASSERT_TRUE(WaitFor("idioma eng"));
  // Takes effect before returning: the log line, the screen language, the stored setting and the
  // emptied news are checked without running the event loop.
  m_controller->PickLanguage("pol");
  EXPECT_THAT(Log(), HasSubstr("[launcher] idioma pol"));
  EXPECT_EQ(m_controller->Screen().Language, "pol");
  EXPECT_EQ(m_session->Settings.StoredLanguage(), "pol");
  EXPECT_FALSE(m_controller->Screen().News.has_value()) << "news reload while the new language loads";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls the screen state and not the log, because the sign of a finished reload is that the news
  // list is there again.
  while (!m_controller->Screen().News && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Fatal, because the next line dereferences the list, which is still empty if the time ran out.
  ASSERT_TRUE(m_controller->Screen().News);
  EXPECT_EQ(m_controller->Screen().News->size(), 2u);
}

}  // namespace
}  // namespace vellmar
