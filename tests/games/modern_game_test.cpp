/*
 * Runs ModernGame against a local store server and a temporary install folder. An install has two
 * steps: the game's own files from a channel, then the patch in the assets folder, which may first
 * be seeded from an older install or a pack. Expected trouble comes back as a ContentResult and
 * log lines, while cancellation and an invalid channel leave as exceptions. The fixture's
 * settings, layout and published files must be arranged before Game() builds the object from them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/sha256.h"
#include "games/asset_pack_builder.h"
#include "games/modern_game.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Each file's content is its own path, which gives different paths different hashes.
AssetManifest GameManifestOf(const std::vector<std::string>& paths) {
  test::Files files;
  for (const auto& path : paths) files[path] = path;
  return AssetManifest::Parse(test::ManifestJson("1.0.0", files));
}

std::vector<std::string> ManifestPaths(const AssetManifest& manifest) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : manifest.Files()) paths.emplace_back(path);
  // Sorted so that the comparisons do not depend on the order in which the manifest hands out its
  // files.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Only a first path component equal to assets, in any case, is dropped. assetsx/, x/assets/ and
// the file assets.pck merely resemble it and stay.
TEST(ModernGameManifestTest, WithoutAssetsDirDropsTheAssetsFolderInAnyCase) {
  struct Case {
    std::vector<std::string> Paths;
    std::vector<std::string> Kept;
  } cases[] = {
      {{"assets/a.png", "Assets/b.png", "ASSETS/c/d.png", "assetsx/c.png", "game.exe", "x/assets/y"},
       {"assetsx/c.png", "game.exe", "x/assets/y"}},
      {{"game.exe", "assets.pck"}, {"assets.pck", "game.exe"}},
  };
  for (const auto& c : cases) {
    AssetManifest manifest = GameManifestOf(c.Paths);
    // Starting at -1 shows that the count is written even when nothing is removed. The first row
    // has 6 paths and keeps 3, so it expects 3; the second expects 0.
    std::int32_t removed = -1;
    AssetManifest kept = ModernGame::WithoutAssetsDir(manifest, removed);
    EXPECT_EQ(ManifestPaths(kept), c.Kept);
    EXPECT_EQ(removed, static_cast<std::int32_t>(c.Paths.size() - c.Kept.size()));
    EXPECT_EQ(kept.Version(), manifest.Version());
    EXPECT_EQ(kept.Created(), manifest.Created());
  }
}

TEST(ModernGameManifestTest, FilterDropsShadowedFormatsAndSaysSo) {
  struct Case {
    const char* Name;
    bool Compressed;
    std::vector<std::string> Paths;
    std::vector<std::string> Kept;
    std::vector<std::string> Lines;
  } cases[] = {
      {"both kinds",
       true,
       {"audio/a.wav", "audio/a.ogg", "audio/b.wav", "tex/t.png", "tex/t.ktx2", "ui/u.png", "ui/u.ktx2"},
       {"audio/a.ogg", "audio/b.wav", "tex/t.ktx2", "ui/u.ktx2", "ui/u.png"},
       {"[patch] 1 .wav com .ogg ao lado: só o .ogg", "[patch] 1 texturas com .ktx2 ao lado: só o .ktx2"}},
      {"textures kept",
       false,
       {"audio/a.wav", "audio/a.ogg", "tex/t.png", "tex/t.ktx2"},
       {"audio/a.ogg", "tex/t.ktx2", "tex/t.png"},
       {"[patch] 1 .wav com .ogg ao lado: só o .ogg"}},
      {"nothing shadowed", true, {"audio/a.wav", "tex/t.png"}, {"audio/a.wav", "tex/t.png"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> lines;
    AssetManifest kept = ModernGame::Filter(GameManifestOf(c.Paths), c.Compressed,
                                            [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(ManifestPaths(kept), c.Kept);
    EXPECT_EQ(lines, c.Lines);
  }
  // An empty log callback is allowed, even on a run that has something to report.
  EXPECT_EQ(ManifestPaths(ModernGame::Filter(GameManifestOf({"audio/a.wav", "audio/a.ogg"}), true, {})),
            std::vector<std::string>{"audio/a.ogg"});
}

class ModernGameTest : public testing::Test {
 public:  // the table's arrangements reach into the fixture
  ModernGameTest() {
    m_config.Modern.StoreUrl = m_server.BaseUrl() + "store/";
    // The blanks around the channel are deliberate: the addresses expected below contain the
    // trimmed name.
    m_config.Modern.Channel = " modern-win-x64 ";
    m_config.PatchConcurrency = 4;
    m_config.PatchRequestsPerSecond = 0;
    m_gameFiles = {{"VellmarOnline.exe", "program"}, {"lib/core.dll", "library"}};
    m_assetFiles = {{"data/a.bin", test::Content(3000, 1)}, {"data/b.bin", test::Content(4000, 2)}};
  }

  // The sinks append under m_lock, while the tests read the vectors without it, so they may look
  // only after the run has returned. The callbacks keep a pointer to the fixture, which therefore
  // has to outlive the game object.
  ModernGame Game() {
    ContentSinks sinks;
    sinks.Log = [this](const std::string& line) {
      std::lock_guard lock(m_lock);
      m_log.push_back(line);
    };
    sinks.OnProgress = [this](ContentStep step, const SyncProgress& progress) {
      std::lock_guard lock(m_lock);
      m_progress.emplace_back(step, progress.Phase);
    };
    sinks.StepStarted = [this](ContentStep step) {
      std::lock_guard lock(m_lock);
      m_steps.push_back(step);
    };
    sinks.Paced = [this](ContentStep step, double requestsPerSecond) {
      std::lock_guard lock(m_lock);
      m_paced.emplace_back(step, requestsPerSecond);
    };
    // The last tuning value is the number of missing files from which a pack is used. At 2000 the
    // small installs of these tests stay with single downloads.
    return ModernGame(m_layout, m_config, m_http, sinks, m_legacy, ContentTuning{1, 1, 2000});
  }

  // The store gets m_gameFiles as it is at this moment; a later change to the map needs another
  // call to be seen by the game.
  void PublishGame(const std::string& version = "5.0.0") {
    test::PutStore(m_server, "/store/", "modern-win-x64", version, m_gameFiles);
  }
  // Besides filling the store this points the settings at it, so it must run before Game() and
  // before a test that wants to overwrite the address.
  void PublishAssets(const std::string& version = "9.1.0") {
    test::PutStore(m_server, "/patch/", "", version, m_assetFiles);
    m_config.Modern.Assets.AssetsStoreUrl = m_server.BaseUrl() + "patch/";
  }

  // The state gets a version but no file hashes. That is enough to count as installed, as long as
  // the executable is there.
  void InstallGame(const std::string& version) {
    for (const auto& [path, content] : m_gameFiles) test::WriteFile(m_layout.ModernDir() / path, content);
    InstallState::Write(m_layout.ModernDir(), version, {});
  }

  bool Logged(const std::string& line) const { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); }

  std::string Exe() const { return m_layout.ModernExe().string(); }
  std::string Store() const { return m_server.BaseUrl() + "store/"; }

  // Members are initialized in the order of declaration. m_http needs the certificate of m_server
  // and m_layout needs the path of m_root, so neither pair may be swapped.
  test::StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  test::TempDir m_root;
  GameLayout m_layout{m_root.Path(), false};
  LauncherConfig m_config;
  std::optional<std::filesystem::path> m_legacy;
  test::Files m_gameFiles;
  test::Files m_assetFiles;
  std::mutex m_lock;
  std::vector<std::string> m_log;
  std::vector<std::pair<ContentStep, std::string>> m_progress;
  std::vector<ContentStep> m_steps;
  std::vector<std::pair<ContentStep, double>> m_paced;
};

// Four game files are published, two of them under an assets folder in different spelling. Those
// two are ignored, so the game step reports 2 files. The result describes the last step: Version
// and Downloaded belong to the patch, and the game's version travels in GameVersion.
TEST_F(ModernGameTest, FreshInstallOfGameAndPatch) {
  PublishGame();
  PublishAssets();
  // The earlier PublishGame did not have these entries, hence the second call, which replaces the
  // channel's content.
  m_gameFiles["assets/stray.png"] = "not the game's";
  m_gameFiles["Assets/other.png"] = "nor this";
  PublishGame();
  ModernGame game = Game();

  ContentResult result = game.InstallAsync({});

  EXPECT_EQ(result, (ContentResult{.Outcome = ContentOutcome::Done,
                                   .Step = ContentStep::Assets,
                                   .Version = "9.1.0",
                                   .Downloaded = 2,
                                   .GameVersion = "5.0.0"}));
  EXPECT_EQ(game.ChannelVersion(), "5.0.0");
  EXPECT_EQ(game.InstalledVersion(), "5.0.0");
  EXPECT_THAT(m_steps, ElementsAre(ContentStep::Game, ContentStep::Assets));
  EXPECT_EQ(test::ReadFile(m_layout.ModernExe()), "program");
  EXPECT_FALSE(std::filesystem::exists(m_layout.ModernAssetsDir() / "stray.png"));
  EXPECT_EQ(test::ReadFile(m_layout.ModernAssetsDir() / "data/a.bin"), m_assetFiles["data/a.bin"]);
  EXPECT_TRUE(Logged("[jogo] 2 caminhos em assets/ no canal modern-win-x64: ignorados"));
  EXPECT_TRUE(Logged("[jogo] " + Store() + "channels/modern-win-x64.json: 5.0.0 (2 arquivos) -> " +
                     m_layout.ModernDir().string()));
  EXPECT_TRUE(Logged("[jogo] baixados: VellmarOnline.exe, lib/core.dll"));
  EXPECT_TRUE(Logged("[patch] " + m_server.BaseUrl() + "patch/current.json: 9.1.0 (2 arquivos) -> " +
                     m_layout.ModernAssetsDir().string()));
  EXPECT_TRUE(Logged("[patch] baixados: data/a.bin, data/b.bin"));
  EXPECT_THAT(m_log, Contains(StartsWith("[jogo] manifest 5.0.0: ")));
  EXPECT_THAT(m_log, Contains(StartsWith("[patch] manifest 9.1.0: ")));
  EXPECT_THAT(m_progress, Contains(std::pair<ContentStep, std::string>{ContentStep::Game, "done"}));
  EXPECT_THAT(m_progress, Contains(std::pair<ContentStep, std::string>{ContentStep::Assets, "done"}));
}

// Files under assets/ belong to the patch step, including partial downloads that can be resumed.
// The old game state even lists assets/old.png, which the new channel no longer has, and still the
// game step may not remove it.
TEST_F(ModernGameTest, TheGameStepLeavesTheAssetsFolderAlone) {
  PublishGame();
  std::filesystem::path assets = m_layout.ModernAssetsDir();
  test::WriteFile(assets / "data/a.bin.zd-tmp-0123456789ab", "resumable download");
  test::WriteFile(assets / ".zd-pack/p_1.zip.zd-tmp-0123456789ab", "resumable part");
  test::WriteFile(assets / "old.png", "the patch's");
  InstallState::Write(m_layout.ModernDir(), "4.0.0", {{"assets/old.png", Sha256::Of("the patch's")}});

  // An empty result means that this step did not end the run and the patch may follow.
  EXPECT_EQ(Game().SyncGameAsync({}), std::nullopt);

  EXPECT_EQ(test::ReadFile(m_layout.ModernExe()), "program");
  EXPECT_EQ(test::ReadFile(assets / "data/a.bin.zd-tmp-0123456789ab"), "resumable download");
  EXPECT_EQ(test::ReadFile(assets / ".zd-pack/p_1.zip.zd-tmp-0123456789ab"), "resumable part");
  EXPECT_EQ(test::ReadFile(assets / "old.png"), "the patch's");
}

// Line is a function because the messages contain the server address and install path, known only
// at run time. Expected uses marks such as <404> for the same reason, and they are filled in after
// the run. Its values go by position: outcome, step, version, downloads, error, game version and a
// last number that is 2 where two files fail. GameVersion stays empty in the ListFailed and Failed
// rows, even where the game step had succeeded.
TEST_F(ModernGameTest, SummaryTable) {
  struct Case {
    const char* Name;
    std::function<void(ModernGameTest&)> Arrange;
    ContentResult Expected;
    std::function<std::string(ModernGameTest&)> Line;
    std::vector<ContentStep> Steps;
  } cases[] = {
      {"no modern store, executable missing",
       [](ModernGameTest& t) { t.m_config.Modern.StoreUrl = "  "; },
       {ContentOutcome::ListFailed, ContentStep::Game, "", 0, "<exe>", "", 0},
       [](ModernGameTest&) { return std::string("[jogo] sem storeUrl: o executável fica como está (ausente)"); },
       {ContentStep::Game}},
      {"no modern store, executable present, no patch source",
       [](ModernGameTest& t) {
         t.m_config.Modern.StoreUrl = "";
         // With the executable in place, a missing store address does not end the run: the game is
         // kept as it is and the patch step still starts.
         t.InstallGame("4.0.0");
       },
       {ContentOutcome::Dev, ContentStep::Assets, "", 0, "", "4.0.0", 0},
       [](ModernGameTest& t) { return "[jogo] sem storeUrl: o executável fica como está (" + t.Exe() + ")"; },
       {ContentStep::Game, ContentStep::Assets}},
      {"game channel unreachable, nothing installed",
       [](ModernGameTest&) {},
       {ContentOutcome::ListFailed, ContentStep::Game, "", 0, "<404>", "", 0},
       [](ModernGameTest& t) {
         return "[jogo] " + t.Store() +
                "channels/modern-win-x64.json inacessível (FileNotFoundException: " + t.Store() +
                "channels/modern-win-x64.json: HTTP 404); instalado: nada";
       },
       {ContentStep::Game}},
      {"game channel unreachable, state without executable",
       [](ModernGameTest& t) {
         t.InstallGame("4.0.0");
         // The state still says 4.0.0, and the log repeats it, but without the executable there is
         // nothing to start. The run stops just as if nothing were installed.
         std::filesystem::remove(t.m_layout.ModernExe());
       },
       {ContentOutcome::ListFailed, ContentStep::Game, "", 0, "<404>", "", 0},
       [](ModernGameTest& t) {
         return "[jogo] " + t.Store() +
                "channels/modern-win-x64.json inacessível (FileNotFoundException: " + t.Store() +
                "channels/modern-win-x64.json: HTTP 404); instalado: 4.0.0";
       },
       {ContentStep::Game}},
      {"game channel unreachable, installed: offline, then the patch",
       [](ModernGameTest& t) {
         // An unreachable channel is tolerated once a game is installed. The patch is fetched as
         // usual, and GameVersion comes from the installed state.
         t.InstallGame("4.0.0");
         t.PublishAssets();
       },
       {ContentOutcome::Done, ContentStep::Assets, "9.1.0", 2, "", "4.0.0", 0},
       [](ModernGameTest& t) {
         return "[jogo] " + t.Store() +
                "channels/modern-win-x64.json inacessível (FileNotFoundException: " + t.Store() +
                "channels/modern-win-x64.json: HTTP 404); instalado: 4.0.0";
       },
       {ContentStep::Game, ContentStep::Assets}},
      {"game sync failed",
       [](ModernGameTest& t) {
         t.PublishGame();
         // The channel stays readable and only the objects answer 404, so the failure falls into
         // the download. Both game files fail, which gives the 2 at the end of the expected
         // result.
         t.m_server.AddFault({.Path = "/store/objects/", .Match = test::PathMatch::Prefix, .Status = 404});
       },
       {ContentOutcome::Failed, ContentStep::Game, "", 0, "<sync>", "", 2},
       [](ModernGameTest&) { return std::string("[jogo] falhou: <sync>"); },
       {ContentStep::Game}},
      {"no patch source",
       [](ModernGameTest& t) { t.PublishGame(); },
       {ContentOutcome::Dev, ContentStep::Assets, "", 0, "", "5.0.0", 0},
       [](ModernGameTest&) { return std::string("[patch] assetsUrl vazio: sem patch"); },
       {ContentStep::Game, ContentStep::Assets}},
      {"patch manifest unreachable, assets installed",
       [](ModernGameTest& t) {
         t.PublishGame();
         t.m_config.Modern.Assets.AssetsStoreUrl = t.m_server.BaseUrl() + "nopatch/";
         std::filesystem::create_directories(t.m_layout.ModernAssetsDir());
         // Here the patch's own state in the assets folder makes the difference between
         // OfflineInstalled and ListFailed; compare the next row, which has none.
         InstallState::Write(t.m_layout.ModernAssetsDir(), "9.0.0", {});
       },
       {ContentOutcome::OfflineInstalled, ContentStep::Assets, "9.0.0", 0, "", "5.0.0", 0},
       [](ModernGameTest& t) {
         return "[patch] manifest inacessível (FileNotFoundException: " + t.m_server.BaseUrl() +
                "nopatch/current.json: HTTP 404); instalado: 9.0.0";
       },
       {ContentStep::Game, ContentStep::Assets}},
      {"patch manifest unreachable, nothing installed",
       [](ModernGameTest& t) {
         t.PublishGame();
         // AssetsUrl selects the flat layout, so the address that fails ends in .zd-manifest.json
         // and not in current.json.
         t.m_config.Modern.Assets.AssetsUrl = t.m_server.BaseUrl() + "noflat/";
       },
       {ContentOutcome::ListFailed, ContentStep::Assets, "", 0, "<404 flat>", "", 0},
       [](ModernGameTest& t) {
         return "[patch] manifest inacessível (FileNotFoundException: " + t.m_server.BaseUrl() +
                "noflat/.zd-manifest.json: HTTP 404); instalado: nada";
       },
       {ContentStep::Game, ContentStep::Assets}},
      {"patch sync failed",
       [](ModernGameTest& t) {
         t.PublishGame();
         t.PublishAssets();
         t.m_server.AddFault({.Path = "/patch/objects/", .Match = test::PathMatch::Prefix, .Status = 404});
       },
       {ContentOutcome::Failed, ContentStep::Assets, "", 0, "<sync>", "", 2},
       [](ModernGameTest&) { return std::string("[patch] falhou: <sync>"); },
       {ContentStep::Game, ContentStep::Assets}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The server and the fixture live through all rows, so each row starts with a new install
    // folder, default settings, no faults and no game channel. Removing the channel file is what
    // gives a 404 to rows that do not publish. Arrange must come after these resets, or they would
    // undo it.
    test::TempDir root;
    m_layout = GameLayout(root.Path(), false);
    m_config.Modern.StoreUrl = Store();
    m_config.Modern.Assets = AssetSettings::Default();
    m_server.ClearFaults();
    m_server.Remove("/store/channels/modern-win-x64.json");
    m_log.clear();
    m_steps.clear();
    c.Arrange(*this);

    ContentResult result = Game().InstallAsync({});

    ContentResult expected = c.Expected;
    // Called after Arrange, since the layout and addresses it puts into the text are those of the
    // current row.
    std::string line = c.Line(*this);
    if (expected.Error == "<exe>") expected.Error = Exe();
    if (expected.Error == "<404>") expected.Error = Store() + "channels/modern-win-x64.json: HTTP 404";
    if (expected.Error == "<404 flat>") expected.Error = m_server.BaseUrl() + "noflat/.zd-manifest.json: HTTP 404";
    // The names of the failed files are not pinned; only the count at the start of the message is.
    // The real message is then copied into the expectation, so the comparison below still covers
    // the other fields. Six is the length of the mark.
    if (expected.Error == "<sync>") {
      EXPECT_THAT(result.Error, StartsWith("2 arquivos falharam (primeiros: "));
      expected.Error = result.Error;
      line.replace(line.find("<sync>"), 6, result.Error);
    }
    EXPECT_EQ(result, expected);
    EXPECT_THAT(m_log, Contains(line));
    // Besides the order, this shows that the patch step is not started when the game step has
    // ended the run.
    EXPECT_EQ(m_steps, c.Steps);
  }
}

// In this layout the manifest lies beside the files as .zd-manifest.json, with no channel or
// current.json in between. The blanks around the address must be trimmed before the file name is
// added.
TEST_F(ModernGameTest, PlainModeReadsTheFlatManifest) {
  PublishGame();
  test::PutFlat(m_server, "/flat/", "9.2.0", m_assetFiles);
  m_config.Modern.Assets.AssetsUrl = " " + m_server.BaseUrl() + "flat/ ";
  ContentResult result = Game().InstallAsync({});
  EXPECT_EQ(result, (ContentResult{.Outcome = ContentOutcome::Done,
                                   .Step = ContentStep::Assets,
                                   .Version = "9.2.0",
                                   .Downloaded = 2,
                                   .GameVersion = "5.0.0"}));
  EXPECT_TRUE(Logged("[patch] " + m_server.BaseUrl() + "flat/.zd-manifest.json: 9.2.0 (2 arquivos) -> " +
                     m_layout.ModernAssetsDir().string()));
}

TEST_F(ModernGameTest, GameConfigFileNamesThePatch) {
  PublishGame();
  PublishAssets();
  // PublishAssets has just set the store address in the launcher's settings. Resetting them leaves
  // the file in the game folder as the only place that names the patch, so this line must come
  // after it.
  m_config.Modern.Assets = AssetSettings::Default();
  // This value comes back as the pace of the game step, while the patch step takes the 40 from the
  // game's own file.
  m_config.StoreRequestsPerSecond = 300;
  // The installed game's own file wins over the launcher's (empty) settings; 0 falls back.
  test::WriteFile(m_layout.ModernDir() / "config.local.json", R"({"assetsStoreUrl": ")" + m_server.BaseUrl() +
                                                                  R"(patch/", "patchConcurrency": 0,
                                                                  "patchRequestsPerSecond": 40})");
  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Done);
  EXPECT_EQ(test::ReadFile(m_layout.ModernAssetsDir() / "data/b.bin"), m_assetFiles["data/b.bin"]);
  // The window's time left follows the pacing each run keeps.
  EXPECT_THAT(m_paced, ElementsAre(std::pair<ContentStep, double>{ContentStep::Game, 300},
                                   std::pair<ContentStep, double>{ContentStep::Assets, 40}));
}

// The executable plus files 1001 to 1049 make 50, which is still listed; with 1050 there are 51
// and the line is left out. A new root for each count means that all files have to be downloaded.
TEST_F(ModernGameTest, DownloadListIsLoggedUpToFiftyFiles) {
  for (int count : {50, 51}) {
    SCOPED_TRACE(count);
    test::TempDir root;
    m_layout = GameLayout(root.Path(), false);
    m_gameFiles.clear();
    m_gameFiles["VellmarOnline.exe"] = "program";
    for (int i = 1; i < count; ++i) m_gameFiles["f/" + std::to_string(1000 + i)] = std::to_string(i);
    PublishGame(std::to_string(count) + ".0");
    m_log.clear();
    Game().SyncGameAsync({});
    bool listed = std::any_of(m_log.begin(), m_log.end(),
                              [](const std::string& line) { return line.starts_with("[jogo] baixados: "); });
    EXPECT_EQ(listed, count == 50);
  }
}

// Twelve more files make 14. The older install supplies data/a.bin as a link, leaving 13 missing,
// which is over this test's limit of 10, so the pack delivers the rest.
TEST_F(ModernGameTest, OlderInstallAndPackSeedTheAssets) {
  PublishGame();
  for (int i = 0; i < 12; ++i) m_assetFiles["many/" + std::to_string(i) + ".bin"] = test::Content(5000, 10 + i);
  PublishAssets();
  // An older install holds data/a.bin; a pack holds everything.
  test::TempDir older;
  test::WriteFile(older / "data/a.bin", m_assetFiles["data/a.bin"]);
  InstallState::Write(older.Path(), "8.0.0", {{"data/a.bin", Sha256::Of(m_assetFiles["data/a.bin"])}});
  m_legacy = older.Path();
  test::TempDir source;
  test::TempDir pack;
  for (const auto& [path, content] : m_assetFiles) test::WriteFile(source / path, content);
  AssetPackBuilder::Build({source.Path(), pack.Path(), "9.1.0", 20000, "assets-pack.json"});
  for (auto& item : std::filesystem::recursive_directory_iterator(pack.Path())) {
    if (item.is_regular_file()) {
      // Paths on the server are relative to the pack folder, and generic_string gives forward
      // slashes on Windows too.
      m_server.Put("/install/" + item.path().lexically_relative(pack.Path()).generic_string(),
                   test::ReadFile(item.path()));
    }
  }
  m_config.Modern.Assets.AssetsPackUrl = m_server.BaseUrl() + "install/assets-pack.json";
  ContentTuning tuning{1, 1, 10};
  ContentSinks sinks;
  sinks.Log = [this](const std::string& line) {
    std::lock_guard lock(m_lock);
    m_log.push_back(line);
  };
  // Built by hand and not through Game(), whose limit of 2000 would pass the pack over.
  ModernGame game(m_layout, m_config, m_http, sinks, m_legacy, tuning);

  ContentResult result = game.InstallAsync({});

  // Downloaded is left at 0: linked and extracted files do not count as downloads. The checks that
  // follow confirm that no single patch object was requested.
  EXPECT_EQ(
      result,
      (ContentResult{
          .Outcome = ContentOutcome::Done, .Step = ContentStep::Assets, .Version = "9.1.0", .GameVersion = "5.0.0"}));
  EXPECT_TRUE(Logged("[patch] instalação antiga: 1 links e 0 cópias (0.0 MB)"));
  EXPECT_THAT(m_log, Contains(StartsWith("[patch] pacote 9.1.0: 13 arquivos extraídos, ")));
  EXPECT_TRUE(m_server.RequestsTo("/patch/objects/").empty());
  for (const auto& request : m_server.Requests()) EXPECT_THAT(request.Path, Not(StartsWith("/patch/objects/")));
}

// The pack is only a shortcut. When its address cannot be understood, the error is logged and the
// files are fetched one by one.
TEST_F(ModernGameTest, PackFailureNeverFailsTheInstall) {
  PublishGame();
  PublishAssets();
  m_config.Modern.Assets.AssetsPackUrl = "not an address";
  ContentSinks sinks;
  sinks.Log = [this](const std::string& line) { m_log.push_back(line); };
  // A limit of 1 makes the two missing files enough for the pack to be tried; with the usual 2000
  // its address would not matter.
  ModernGame game(m_layout, m_config, m_http, sinks, std::nullopt, ContentTuning{1, 1, 1});
  EXPECT_EQ(game.InstallAsync({}).Outcome, ContentOutcome::Done);
  EXPECT_THAT(m_log, Contains(StartsWith("[patch] pacote ignorado (ArgumentException: ")));
}

// Nothing is published at the pack's address. With 2 files missing and a limit of 2000 the pack is
// passed over, and the log gives both numbers.
TEST_F(ModernGameTest, PackNotUsedIsNoted) {
  PublishGame();
  PublishAssets();
  m_config.Modern.Assets.AssetsPackUrl = m_server.BaseUrl() + "install/assets-pack.json";
  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Done);
  EXPECT_TRUE(Logged("[patch] 2 arquivos faltando (pacote a partir de 2000)"));
}

TEST_F(ModernGameTest, OlderInstallInTheTargetItselfIsNotSeeded) {
  PublishGame();
  PublishAssets();
  std::string upper = m_layout.ModernAssetsDir().string();
  upper.replace(upper.rfind("assets"), 6, "ASSETS");
  std::filesystem::create_directories(m_layout.ModernAssetsDir());
  test::WriteFile(m_layout.ModernAssetsDir() / "data/a.bin", m_assetFiles["data/a.bin"]);
  InstallState::Write(m_layout.ModernAssetsDir(), "8.0.0", {{"data/a.bin", Sha256::Of(m_assetFiles["data/a.bin"])}});
  // The older install and the target are now the same folder, so there is nothing to bring over
  // and the seeding must not even announce itself.
  m_legacy = m_layout.ModernAssetsDir();
  EXPECT_EQ(Game().InstallAsync({}).Outcome, ContentOutcome::Done);
  EXPECT_THAT(m_log, Not(Contains(HasSubstr("instalação antiga"))));
}

// The stop is requested before the run begins. It comes out as an exception and is not folded into
// a ContentResult, so callers have to handle it separately.
TEST_F(ModernGameTest, CancellationLeavesTheRun) {
  PublishGame();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(Game().InstallAsync(stop.get_token()), CancelledError);
}

// Unlike an unreachable channel, a malformed channel name is not turned into a result. The try
// block is used instead of EXPECT_THROW because the kind of the error is checked too.
TEST_F(ModernGameTest, InvalidGameChannelLeavesTheRun) {
  m_config.Modern.Channel = "Bad Channel";
  try {
    Game().InstallAsync({});
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Format);
  }
}

// A channel of blanks alone counts as not set once trimmed, so the default applies and no format
// error is raised.
TEST_F(ModernGameTest, ChannelFallsBackToTheLayoutDefault) {
  m_config.Modern.Channel = "  ";
  EXPECT_EQ(Game().Channel(), GameLayout::DefaultModernChannel());
}

}  // namespace
}  // namespace vellmar
