/*
 * Runs ClassicGame::InstallAsync against a local store server and checks the returned
 * ContentResult, the Portuguese log lines and the files on disk. ClassicGameTest holds the server,
 * a temporary install folder and the sinks that record what a run reports. A test adjusts m_config
 * and m_files, then publishes or installs them, and only then calls Game(), which builds the
 * object from that state. ClassicPackTest adds a zip pack beside the store, for first installs
 * where many files are missing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/sha256.h"
#include "games/classic_game.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

TEST(ClassicGamePlayerFileTest, NamesThePlayersFiles) {
  // Letter case is ignored and a backslash separates folders like a slash. The .ini and .log names
  // count only at the top of the game folder, so main.ini is the player's but Data\main.ini is
  // not. The screenshot and dump folders count at any depth, but their name must match whole:
  // ScreenShotsX is a different folder.
  struct Case {
    const char* Path;
    bool Player;
  } cases[] = {
      {"OPTION.INI", true},
      {"option.ini", true},
      {"main.ini", true},
      {"LauncherOption.if", true},
      {"launcheroption.IF.tmp", true},
      {"game.log", true},
      {".log", true},
      {"CrashLog2024.txt", true},
      {"crashlog.txt", true},
      {"ScreenShots/Screen(01).jpg", true},
      {"screenshots/a/b.png", true},
      {"zdreddump/x.dmp", true},
      {"ScreenShots\\a.jpg", true},
      {"Data/Local/option.ini", false},
      {"logs/a.log", false},
      {"crashlog.log.bak", false},
      {"main.exe", false},
      {"crashlog", false},
      {"crash.txt", false},
      {"log", false},
      {"ScreenShotsX/a.jpg", false},
      {"Data\\main.ini", false},
      {"main.ini.bak", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassicGame::IsPlayerFile(c.Path), c.Player) << c.Path;
}

// Member order matters here: m_http takes its certificate from m_server and m_layout takes its
// folder from m_root, so both sources must be declared first.
class ClassicGameTest : public testing::Test {
 public:  // the table's arrangements reach into the fixture
  ClassicGameTest() {
    m_config.Classic.StoreUrl = Store();
    m_config.PatchConcurrency = 4;
    m_config.PatchRequestsPerSecond = 0;
    m_files = {{"main.exe", "classic program"}, {"Data/a.bin", test::Content(3000, 1)}};
  }

  // The third tuning number is how many files must be missing before the pack is tried. The
  // default of 2000 keeps the pack out of tests that publish a handful of files.
  ClassicGame Game(ContentTuning tuning = {1, 1, 2000}) {
    ContentSinks sinks;
    // The sinks write into the fixture, so the returned game must not outlive it. The lock lets
    // lines arrive from several download threads at once.
    sinks.Log = [this](const std::string& line) {
      std::lock_guard lock(m_lock);
      m_log.push_back(line);
    };
    sinks.OnProgress = [this](ContentStep step, const SyncProgress&) {
      std::lock_guard lock(m_lock);
      m_progressSteps.push_back(step);
    };
    sinks.StepStarted = [this](ContentStep step) { m_steps.push_back(step); };
    return ClassicGame(m_layout, m_config, m_http, sinks, tuning);
  }

  AssetManifest Publish(const std::string& version = "2.0.0") {
    return test::PutStore(m_server, "/store/", "classic", version, m_files);
  }

  // Puts the files and the recorded version on disk without the server, as if an earlier run had
  // finished. The version is what an offline run reports as installed.
  void Install(const std::string& version) {
    for (const auto& [path, content] : m_files) test::WriteFile(m_layout.ClassicDir() / path, content);
    InstallState::Write(m_layout.ClassicDir(), version, {});
  }

  std::string Store() const { return m_server.BaseUrl() + "store/"; }
  std::string Exe() const { return m_layout.ClassicExe().string(); }

  test::StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  test::TempDir m_root;
  GameLayout m_layout{m_root.Path(), false};
  LauncherConfig m_config;
  test::Files m_files;
  std::mutex m_lock;
  std::vector<std::string> m_log;
  std::vector<ContentStep> m_steps;
  std::vector<ContentStep> m_progressSteps;
};

TEST_F(ClassicGameTest, SummaryTable) {
  // Arrange runs before the install and Line after it, because the expected text contains the
  // server address and a folder that exist only at run time. Error texts of that kind stand in the
  // table as <exe>, <404> or <sync> and are filled in below.
  struct Case {
    const char* Name;
    std::function<void(ClassicGameTest&)> Arrange;
    ContentResult Expected;
    std::function<std::string(ClassicGameTest&)> Line;
  } cases[] = {
      {"no store, main.exe present",
       [](ClassicGameTest& t) {
         // A blank address counts as no store, the same as an empty one.
         t.m_config.Classic.StoreUrl = " ";
         t.Install("1.0.0");
       },
       {ContentOutcome::Dev, ContentStep::Game, "", 0, "", "", 0},
       [](ClassicGameTest& t) { return "[clássico] sem storeUrl: o cliente fica como está (" + t.Exe() + ")"; }},
      {"no store, main.exe missing",
       [](ClassicGameTest& t) { t.m_config.Classic.StoreUrl = ""; },
       {ContentOutcome::ListFailed, ContentStep::Game, "", 0, "<exe>", "", 0},
       [](ClassicGameTest&) { return std::string("[clássico] sem storeUrl: o cliente fica como está (ausente)"); }},
      {"channel unreachable, installed",
       [](ClassicGameTest& t) { t.Install("1.5.0"); },
       {ContentOutcome::OfflineInstalled, ContentStep::Game, "1.5.0", 0, "", "1.5.0", 0},
       [](ClassicGameTest& t) {
         return "[clássico] " + t.Store() + "channels/classic.json inacessível (FileNotFoundException: " + t.Store() +
                "channels/classic.json: HTTP 404); instalado: 1.5.0";
       }},
      {"channel unreachable otherwise",
       [](ClassicGameTest&) {},
       {ContentOutcome::ListFailed, ContentStep::Game, "", 0, "<404>", "", 0},
       [](ClassicGameTest& t) {
         return "[clássico] " + t.Store() + "channels/classic.json inacessível (FileNotFoundException: " + t.Store() +
                "channels/classic.json: HTTP 404); instalado: nada";
       }},
      {"sync failed",
       [](ClassicGameTest& t) {
         t.Publish();
         // The prefix fault hits every object while the channel and manifest still load, so both
         // published files fail and the result counts 2.
         t.m_server.AddFault({.Path = "/store/objects/", .Match = test::PathMatch::Prefix, .Status = 404});
       },
       {ContentOutcome::Failed, ContentStep::Game, "", 0, "<sync>", "", 2},
       [](ClassicGameTest&) { return std::string("[clássico] falhou: <sync>"); }},
      {"sync done",
       [](ClassicGameTest& t) { t.Publish(); },
       {ContentOutcome::Done, ContentStep::Game, "2.0.0", 2, "", "2.0.0", 0},
       [](ClassicGameTest&) { return std::string("[clássico] baixados: Data/a.bin, main.exe"); }},
  };
  // The cases share one fixture, so each starts with a new folder, no faults and no channel file.
  // Without the removal, a version published by an earlier case would turn the unreachable cases
  // into normal syncs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir root;
    m_layout = GameLayout(root.Path(), false);
    m_config.Classic.StoreUrl = Store();
    m_server.ClearFaults();
    m_server.Remove("/store/channels/classic.json");
    m_server.ClearRequests();
    m_log.clear();
    m_steps.clear();
    c.Arrange(*this);

    ContentResult result = Game().InstallAsync({});

    ContentResult expected = c.Expected;
    std::string line = c.Line(*this);
    if (expected.Error == "<exe>") expected.Error = Exe();
    if (expected.Error == "<404>") expected.Error = Store() + "channels/classic.json: HTTP 404";
    // The full failure text is not fixed, so only its start is checked. It is then copied into the
    // expected result and the expected log line, which leaves the other fields to be compared
    // exactly. The 6 is the length of <sync>.
    if (expected.Error == "<sync>") {
      EXPECT_THAT(result.Error, StartsWith("2 arquivos falharam (primeiros: "));
      expected.Error = result.Error;
      line.replace(line.find("<sync>"), 6, result.Error);
    }
    EXPECT_EQ(result, expected);
    EXPECT_THAT(m_log, Contains(line));
    EXPECT_THAT(m_steps, ElementsAre(ContentStep::Game));
  }
}

TEST_F(ClassicGameTest, NoStoreMeansNoNetwork) {
  m_config.Classic.StoreUrl = "";
  m_config.Modern.StoreUrl = "";
  // Even a valid pack address must not cause a request when neither game has a store.
  m_config.Classic.PackUrl = m_server.BaseUrl() + "classic-pack.json";
  Install("1.0.0");
  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Dev);
  EXPECT_EQ(m_log.size(), 1u);
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(ClassicGameTest, ModernStoreServesTheClassicChannel) {
  m_config.Classic.StoreUrl = "";
  m_config.Classic.Channel = "";
  // The spaces check that the address is trimmed. With no classic address the modern store is
  // used, and an empty channel name becomes "classic".
  m_config.Modern.StoreUrl = " " + Store() + " ";
  Publish();
  ClassicGame game = Game();
  EXPECT_EQ(game.StoreUrl(), Store());
  EXPECT_EQ(game.Channel(), "classic");
  EXPECT_EQ(game.InstallAsync({}).Outcome, ContentOutcome::Done);
  EXPECT_EQ(game.ChannelVersion(), "2.0.0");
  EXPECT_THAT(m_log, Contains("[clássico] " + Store() + "channels/classic.json: 2.0.0 (2 arquivos) -> " +
                              m_layout.ClassicDir().string()));
  EXPECT_THAT(m_progressSteps, Not(Contains(ContentStep::Assets)));
}

// The manifest lists four player files. Those already on disk keep the player's content, and
// game.log, which is absent, is not downloaded either. ScreenShots/old.jpg is not in the manifest
// and must not be removed as a leftover.
TEST_F(ClassicGameTest, PlayerFilesSurviveASyncThatListsThem) {
  m_files["main.ini"] = "default settings";
  m_files["LauncherOption.if"] = "default options";
  m_files["ScreenShots/shot.jpg"] = "publisher's picture";
  m_files["game.log"] = "publisher's log";
  Publish();
  test::Files mine{{"main.ini", "my settings"},
                   {"LauncherOption.if", "my options"},
                   {"ScreenShots/shot.jpg", "my picture"},
                   {"ScreenShots/old.jpg", "older picture"}};
  for (const auto& [path, content] : mine) test::WriteFile(m_layout.ClassicDir() / path, content);

  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Done);
  // A second run (state in place) must not touch them either.
  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Done);

  for (const auto& [path, content] : mine) EXPECT_EQ(test::ReadFile(m_layout.ClassicDir() / path), content) << path;
  EXPECT_FALSE(std::filesystem::exists(m_layout.ClassicDir() / "game.log"));
  EXPECT_EQ(test::ReadFile(m_layout.ClassicExe()), "classic program");
}

class ClassicPackTest : public ClassicGameTest {
 public:
  ClassicPackTest() {
    // Ten more files and main.ini bring the total to 13, of which 12 are game files and one is the
    // player's.
    for (int i = 0; i < 10; ++i) m_files["Data/f" + std::to_string(i) + ".bin"] = test::Content(4000, 20 + i);
    m_files["main.ini"] = "default settings";
    m_config.Classic.PackUrl = " " + m_server.BaseUrl() + "install/classic-pack.json ";
  }

  /// Serves a pack of `version` with one part per two files; `broken` parts are cut short.
  void ServePack(const std::string& version, std::set<int> broken = {}) {
    // Part names count from 1 while `broken` holds indexes from 0, so {0, 2} breaks parts/1.zip
    // and parts/3.zip. Thirteen files give six full parts, and the odd file left over goes into
    // parts/last.zip.
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<test::ZipItem> items;
    for (const auto& [path, content] : m_files) {
      items.push_back({path, content});
      if (items.size() == 2) {
        parts.emplace_back("parts/" + std::to_string(parts.size() + 1) + ".zip", test::ZipBytes(items));
        items.clear();
      }
    }
    if (!items.empty()) parts.emplace_back("parts/last.zip", test::ZipBytes(items));
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto& [name, bytes] = parts[i];
      m_server.Put("/install/" + name, bytes);
      // The connection drops after 100 bytes, while the list below still states the size and hash
      // of the whole part.
      if (broken.contains(static_cast<int>(i))) {
        m_server.AddFault({.Path = "/install/" + name, .ResetAfter = 100});
      }
      list += std::string(list.empty() ? "" : ",") + R"({"name": ")" + name + R"(", "size": )" +
              std::to_string(bytes.size()) + R"(, "sha256": ")" + Sha256::Of(bytes) + R"(", "files": 2})";
    }
    m_server.Put("/install/classic-pack.json",
                 R"({"format": 1, "version": ")" + version + R"(", "parts": [)" + list + "]}");
  }

  std::size_t ObjectRequests() const {
    std::size_t count = 0;
    // Adds 1 for each request whose path matches, since the comparison yields a bool.
    for (const auto& request : m_server.Requests()) count += request.Path.starts_with("/store/objects/");
    return count;
  }
};

TEST_F(ClassicPackTest, PackOfTheChannelVersionFillsTheFolderButNotThePlayersFiles) {
  Publish("2.0.0");
  ServePack("2.0.0");
  // A threshold of 5 is below the 13 missing files, so the pack is used. Downloaded counts files
  // fetched one by one from the store, so it stays 0 although 12 files were extracted.
  ContentResult result = Game({1, 1, 5}).InstallAsync({});

  EXPECT_EQ(result.Outcome, ContentOutcome::Done);
  EXPECT_EQ(result.Downloaded, 0);
  EXPECT_EQ(ObjectRequests(), 0u);
  EXPECT_THAT(m_log, Contains(StartsWith("[clássico] pacote 2.0.0: 12 arquivos extraídos, ")));
  EXPECT_FALSE(std::filesystem::exists(m_layout.ClassicDir() / "main.ini"));
  EXPECT_EQ(test::ReadFile(m_layout.ClassicExe()), "classic program");
}

TEST_F(ClassicPackTest, PackOfAnotherVersionIsRefused) {
  Publish("2.0.0");
  // The pack's list is read to learn its version, but no part may be requested once that differs
  // from the channel's. All 12 game files then come from the store.
  ServePack("1.9.0");
  ContentResult result = Game({1, 1, 5}).InstallAsync({});

  EXPECT_EQ(result, (ContentResult{.Outcome = ContentOutcome::Done,
                                   .Step = ContentStep::Game,
                                   .Version = "2.0.0",
                                   .Downloaded = 12,
                                   .GameVersion = "2.0.0"}));
  EXPECT_THAT(m_log, Contains("[clássico] pacote 1.9.0 diferente do manifest 2.0.0: arquivo por arquivo"));
  EXPECT_TRUE(m_server.RequestsTo("/install/parts/1.zip").empty());
}

TEST_F(ClassicPackTest, TooFewMissingFilesSkipThePack) {
  Publish("2.0.0");
  ServePack("2.0.0");
  // Here the default threshold of 2000 applies. The 13 in the log includes main.ini, and the
  // pack's list is not even requested.
  Game().InstallAsync({});
  EXPECT_THAT(m_log, Contains("[clássico] 13 arquivos faltando (pacote a partir de 2000)"));
  EXPECT_TRUE(m_server.RequestsTo("/install/classic-pack.json").empty());
}

TEST_F(ClassicPackTest, FailingPartsAreNotedAndTheSyncFetchesTheRest) {
  Publish("2.0.0");
  // The two broken parts hold four files between them, so the sync must fetch exactly those four
  // and the run still ends as Done.
  ServePack("2.0.0", {0, 2});
  ContentResult result = Game({1, 1, 5}).InstallAsync({});

  EXPECT_THAT(m_log, Contains(AllOf(StartsWith("[clássico] pacote 2.0.0: "), EndsWith(", 2 partes falharam"))));
  EXPECT_THAT(m_log, Contains(StartsWith("[clássico] pacote: FALHOU parts/1.zip: ")));
  EXPECT_EQ(result.Outcome, ContentOutcome::Done);
  EXPECT_EQ(result.Downloaded, 4);
  for (const auto& [path, content] : m_files) {
    if (!ClassicGame::IsPlayerFile(path)) {
      EXPECT_EQ(test::ReadFile(m_layout.ClassicDir() / path), content) << path;
    }
  }
}

TEST_F(ClassicPackTest, BrokenPackAddressIsIgnored) {
  Publish("2.0.0");
  // An address without a scheme is rejected, which costs only the pack: the files still arrive one
  // by one.
  m_config.Classic.PackUrl = "classic-pack.json";
  ContentResult result = Game({1, 1, 5}).InstallAsync({});
  EXPECT_EQ(result.Outcome, ContentOutcome::Done);
  EXPECT_THAT(m_log, Contains(StartsWith("[clássico] pacote ignorado (ArgumentException: ")));
}

TEST_F(ClassicGameTest, InvalidChannelLeavesTheRun) {
  // A malformed channel name escapes as an exception instead of becoming a ContentResult, so
  // callers must be ready for both.
  m_config.Classic.Channel = "no_underscores";
  EXPECT_THROW(Game().InstallAsync({}), Error);
}

}  // namespace
}  // namespace vellmar
