/*
 * Drives AppUpdater against a local HTTP server and a fake installed launcher. Typically a test
 * publishes a JSON feed, puts package bytes on the server and waits for one asynchronous check,
 * then reads the outcome from the updater's state, its log lines, the packages folder, the
 * server's request list and the recorded updater calls. Feed entries are computed from the bytes
 * that are normally served, so a failure case only has to serve something else. The delta tests
 * start from a base package already on disk, and the last test passes a finished download on to
 * ApplyOnExit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "base/sha1.h"
#include "base/sha256.h"
#include "net/http_client.h"
#include "platform/system_info.h"
#include "support/full_regex.h"
#include "support/progress_wait.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "update/app_updater.h"
#include "update/fake_install.h"

namespace vellmar {
namespace {

using test::MatchesFully;
using testing::ElementsAre;

enum class Hash { Sha256, Sha1Only };

// Hashes and size are computed from `content`, so the entry is true for exactly those bytes.
// Sha1Only leaves out the SHA256 field altogether, which makes the updater work from the SHA1
// field. The strings go in unescaped and must not contain quotes or backslashes.
std::string AssetJson(const std::string& version, const std::string& type, const std::string& fileName,
                      const std::string& content, Hash hash = Hash::Sha256) {
  std::string json = R"({"PackageId":"Vellmar","Version":")" + version + R"(","Type":")" + type + R"(","FileName":")" +
                     fileName + R"(","SHA1":")" + Sha1::Of(content) + R"(",)";
  if (hash == Hash::Sha256) json += R"("SHA256":")" + Sha256::Of(content) + R"(",)";
  return json + R"("Size":)" + std::to_string(content.size()) + "}";
}

std::string FeedJson(const std::vector<std::string>& assets) {
  std::string json = R"({"Assets":[)";
  for (std::size_t i = 0; i < assets.size(); ++i) json += (i ? "," : "") + assets[i];
  return json + "]}";
}

const std::string kBase = test::Content(3000, 1);
// The length appears literally in the expected error messages of the bad package test, so changing
// 200000 here means changing them too.
const std::string kFull = test::Content(200000, 2);

/// An installed launcher at 1.0.0 (fake layout and updater) and an update location on 127.0.0.1.
class AppUpdaterTest : public testing::Test {
 protected:
  AppUpdaterTest() { Recreate(m_install.Locator()); }

  // A new updater starts without the state and pending package of the previous one. The collected
  // lines stay, so loops that recreate the updater also clear m_lines.
  void Recreate(VelopackLocator locator) {
    m_updater = std::make_unique<AppUpdater>(m_http, std::move(locator));
    m_updater->SetLog([this](const std::string& line) {
      // The check runs asynchronously and may log while the test thread reads the lines, so the
      // writer here and the reader in Lines() take the same lock.
      std::lock_guard lock(m_linesLock);
      m_lines.push_back(line);
    });
  }

  std::string FeedUrl() const { return m_server.BaseUrl() + "launcher/"; }
  std::string FeedPath() const {
    return "/launcher/releases." + std::string(VelopackLocator::DefaultChannel()) + ".json";
  }

  void Publish(const std::vector<std::string>& assets) { m_server.Put(FeedPath(), FeedJson(assets)); }

  /// Runs a check to its end.
  void Check(const std::string& url, const std::string& channel = "", const std::string& packagesUrl = "") {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // expectations still run after a timeout.
    auto done = m_updater->CheckAndDownloadAsync(url, channel, m_cancel.get_token(), packagesUrl);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(m_linesLock);
    return m_lines;
  }

  std::string InstalledLine() const { return "[update] instalado 1.0.0 (canal do pacote); índice " + FeedUrl(); }

  // Directory iteration has no defined order, so both lists are sorted before they are compared;
  // `names` is taken by value for that. Equality also catches leftovers such as a ".partial" file
  // or a delta.
  bool PackagesHoldOnly(std::vector<std::string> names) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(m_install.Packages())) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    return found == names;
  }

  test::StoreServer m_server{{}, test::Scheme::Http};
  test::FakeInstall m_install;
  std::shared_ptr<HttpClient> m_http = HttpClient::Create(4);
  std::stop_source m_cancel;
  std::mutex m_linesLock;
  std::vector<std::string> m_lines;
  // Declared last and therefore destroyed first, while the lock and the line list used by its log
  // callback still exist.
  std::unique_ptr<AppUpdater> m_updater;
};

TEST_F(AppUpdaterTest, APlainFolderIsADevelopmentBuildAndNeverAsksTheFeed) {
  test::TempDir plain;
  Recreate(VelopackLocator::FromExeDir(plain.Path()));
  EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Checking}));
  Check(FeedUrl());
  EXPECT_EQ(m_updater->State(),
            (UpdateState{.Kind = UpdateKind::Disabled, .Message = "não instalado pelo Setup", .Dev = true}));
  EXPECT_THAT(Lines(),
              ElementsAre("[update] não instalado pelo Setup do Velopack: sem atualização (build de desenvolvimento)"));
  EXPECT_FALSE(m_updater->IsInstalled());
  EXPECT_EQ(m_updater->InstalledVersion(), std::nullopt);
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(AppUpdaterTest, AMalformedLocationTurnsUpdatesOff) {
  // Each message is expected twice, once in the state and once in the log behind "[update]
  // desligado: ". In the last case the feed address itself is usable and only the packages address
  // is refused.
  struct Case {
    std::string url;
    std::string packagesUrl;
    std::string message;
  } cases[] = {
      {"", "", "sem updateUrl"},
      {"http://example.com/launcher/", "", "updateUrl sem https (http)"},
      {FeedUrl(), "https://h.example/f?Path=x",
       "updatePackagesUrl: a consulta só pode ser path=<pasta> (ex. ?path=game-download)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Recreate(m_install.Locator());
    m_lines.clear();
    Check(c.url, "", c.packagesUrl);
    EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Disabled, .Message = c.message}));
    EXPECT_THAT(Lines(), ElementsAre("[update] desligado: " + c.message));
    EXPECT_TRUE(m_updater->IsInstalled());
    EXPECT_EQ(m_updater->InstalledVersion(), "1.0.0");
  }
  // Even the case with a usable feed address sends nothing, so both addresses are checked before
  // the first request.
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(AppUpdaterTest, NothingNewerIsNone) {
  // The feed holds the installed version, an older one and one whose last part is not a number;
  // none of them may count as newer than 1.0.0.
  Publish({AssetJson("1.0.0", "Full", "Vellmar-1.0.0-full.nupkg", kBase),
           AssetJson("0.9.0", "Full", "Vellmar-0.9.0-full.nupkg", kBase),
           AssetJson("1.0.x", "Full", "Vellmar-1.0.x-full.nupkg", kBase)});
  // InstalledLine() still ends in a slash, so the expected log also shows that the updater adds
  // the missing one.
  Check(FeedUrl().substr(0, FeedUrl().size() - 1));  // without the trailing slash
  EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::None, .Version = "1.0.0"}));
  EXPECT_THAT(Lines(), ElementsAre(InstalledLine(), "[update] nenhuma versão nova"));
  EXPECT_EQ(m_server.RequestsTo(FeedPath()).size(), 1u);
}

TEST_F(AppUpdaterTest, AnExplicitChannelNamesTheFeed) {
  // A document that is just null counts as a feed without assets, not as an error.
  m_server.Put("/launcher/releases.beta.json", "null");
  // The spaces around the name must be gone in both places: the request goes to releases.beta.json
  // and the log says "canal beta".
  Check(FeedUrl(), " beta ");
  EXPECT_EQ(m_updater->State().Kind, UpdateKind::None);
  EXPECT_THAT(Lines(), ElementsAre("[update] instalado 1.0.0 (canal beta); índice " + FeedUrl(),
                                   "[update] nenhuma versão nova"));
}

TEST_F(AppUpdaterTest, DownloadsAndVerifiesTheFullPackage) {
  for (Hash hash : {Hash::Sha256, Hash::Sha1Only}) {
    SCOPED_TRACE(hash == Hash::Sha256 ? "SHA-256" : "SHA-1 only");
    Recreate(m_install.Locator());
    m_lines.clear();
    // The first pass leaves the same file behind. Without this removal the second pass could meet
    // its file expectations without having downloaded anything.
    std::filesystem::remove(m_install.Packages() / "Vellmar-1.0.1-full.nupkg");
    Publish({AssetJson("1.0.0", "Full", "Vellmar-1.0.0-full.nupkg", kBase),
             AssetJson("1.0.1", "Full", "Vellmar-1.0.1-full.nupkg", kFull, hash)});
    m_server.Put("/launcher/Vellmar-1.0.1-full.nupkg", kFull);
    Check(FeedUrl());
    EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Ready, .Version = "1.0.1"}));
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], InstalledLine());
    EXPECT_EQ(lines[1], "[update] versão nova 1.0.1 (pacote completo)");
    // The duration differs from run to run, so only its form is matched, with one decimal as in
    // "0.1 s".
    EXPECT_THAT(lines[2], MatchesFully("\\[update\\] 1\\.0\\.1 baixada em [0-9]+\\.[0-9] s"));
    EXPECT_EQ(test::ReadFile(m_install.Packages() / "Vellmar-1.0.1-full.nupkg"), kFull);
    EXPECT_TRUE(PackagesHoldOnly({"Vellmar-1.0.1-full.nupkg"}));
    ASSERT_TRUE(m_updater->Pending());
    EXPECT_EQ(m_updater->Pending()->TargetFullRelease.FileName, "Vellmar-1.0.1-full.nupkg");
  }
}

TEST_F(AppUpdaterTest, ReadsPackagesFromTheirOwnLocation) {
  Publish({AssetJson("1.0.1", "Full", "Vellmar-1.0.1-full.nupkg", kFull)});
  m_server.Put("/packages/Vellmar-1.0.1-full.nupkg", kFull);
  // The address is given without its trailing slash, while the log line expected below has it.
  Check(FeedUrl(), "", m_server.BaseUrl() + "packages");
  EXPECT_EQ(m_updater->State().Kind, UpdateKind::Ready);
  EXPECT_EQ(Lines().at(0), InstalledLine() + ", pacotes " + m_server.BaseUrl() + "packages/");
  EXPECT_EQ(m_server.RequestsTo("/packages/Vellmar-1.0.1-full.nupkg").size(), 1u);
}

TEST_F(AppUpdaterTest, ABadPackageFailsTheRunAndIsNotKept) {
  const std::string url = m_server.BaseUrl() + "launcher/Vellmar-1.0.1-full.nupkg";
  // kFull has 200000 bytes and the feed promises that size. With equal length only the hash can
  // tell the difference; substr(1) leaves 199999 bytes, found short after the transfer; one extra
  // byte, or a body without end, is reported as a GET that passed the promised size.
  struct Case {
    const char* name;
    std::string served;
    bool endless;
    std::string message;
  } cases[] = {
      {"same size, other bytes", test::Content(kFull.size(), 9), false,
       "SHA-256 do pacote Vellmar-1.0.1-full.nupkg não confere"},
      {"shorter", kFull.substr(1), false, "pacote Vellmar-1.0.1-full.nupkg com 199999 bytes em vez de 200000"},
      {"longer", kFull + "x", false, "GET " + url + ": mais de 200000 bytes"},
      {"endless", kFull, true, "GET " + url + ": mais de 200000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recreate(m_install.Locator());
    m_lines.clear();
    // A fault stays on the server until it is cleared, so each case starts without the one before
    // it.
    m_server.ClearFaults();
    Publish({AssetJson("1.0.1", "Full", "Vellmar-1.0.1-full.nupkg", kFull)});
    m_server.Put("/launcher/Vellmar-1.0.1-full.nupkg", c.served);
    if (c.endless) m_server.AddFault({.Path = "/launcher/Vellmar-1.0.1-full.nupkg", .Endless = true});
    Check(FeedUrl());
    EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Error, .Message = c.message}));
    EXPECT_EQ(Lines().back(), "[update] falhou: InvalidDataException: " + c.message);
    EXPECT_TRUE(PackagesHoldOnly({}));
    EXPECT_FALSE(m_updater->Pending());
  }
}

TEST_F(AppUpdaterTest, AFeedErrorFailsTheRun) {
  // Nothing has been published, so the request for the feed is answered with 404.
  Check(FeedUrl());
  UpdateState state = m_updater->State();
  EXPECT_EQ(state.Kind, UpdateKind::Error);
  EXPECT_EQ(Lines().back(), "[update] falhou: HttpStatusException: " + state.Message);
  EXPECT_THAT(state.Message, testing::HasSubstr("HTTP 404"));
}

// Sets up an install that still has the full package of its own version 1.0.0 and a feed that
// offers 1.0.2 both as a full package and through two deltas. The constructor body may use the
// constants declared below it because default member initializers run before the body.
class DeltaUpdateTest : public AppUpdaterTest {
 protected:
  DeltaUpdateTest() {
    test::WriteFile(m_install.Packages() / "Vellmar-1.0.0-full.nupkg", kBase);
    // The 1.0.2 delta is listed before the 1.0.1 delta, yet the patch call is expected to name
    // 1.0.1 first. The updater has to order the deltas by version and cannot rely on the feed's
    // order.
    Publish({AssetJson("1.0.0", "Full", "Vellmar-1.0.0-full.nupkg", kBase),
             AssetJson("1.0.2", "Full", "Vellmar-1.0.2-full.nupkg", kTarget),
             AssetJson("1.0.2", "Delta", "Vellmar-1.0.2-delta.nupkg", kDelta2),
             AssetJson("1.0.1", "Delta", "Vellmar-1.0.1-delta.nupkg", kDelta1)});
    m_server.Put("/launcher/Vellmar-1.0.1-delta.nupkg", kDelta1);
    m_server.Put("/launcher/Vellmar-1.0.2-delta.nupkg", kDelta2);
    m_server.Put("/launcher/Vellmar-1.0.2-full.nupkg", kTarget);
  }

  // The fake updater's patch concatenates the base and the deltas.
  const std::string kDelta1 = test::Content(1000, 3);
  const std::string kDelta2 = test::Content(2000, 4);
  // 3000 + 1000 + 2000 = 6000 bytes, in the order of the patch steps; swapped deltas would give
  // other bytes and another hash.
  const std::string kTarget = kBase + kDelta1 + kDelta2;
};

TEST_F(DeltaUpdateTest, BuildsTheTargetFromTheDeltas) {
  Check(FeedUrl());
  EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Ready, .Version = "1.0.2"}));
  EXPECT_EQ(Lines().at(1), "[update] versão nova 1.0.2 (2 delta(s))");
  EXPECT_EQ(test::ReadFile(m_install.Packages() / "Vellmar-1.0.2-full.nupkg"), kTarget);
  // The base package stays, while the deltas and the partial output are gone after a successful
  // build.
  EXPECT_TRUE(PackagesHoldOnly({"Vellmar-1.0.0-full.nupkg", "Vellmar-1.0.2-full.nupkg"}));
  EXPECT_TRUE(m_server.RequestsTo("/launcher/Vellmar-1.0.2-full.nupkg").empty());
  const auto packages = m_install.Packages();
  // The patch writes to a ".partial" name, and the final name appears only afterwards, so an
  // interrupted patch does not leave a file that looks like a finished package.
  EXPECT_THAT(m_install.UpdaterCalls(),
              ElementsAre(ElementsAre("patch", "--old", (packages / "Vellmar-1.0.0-full.nupkg").string(), "--output",
                                      (packages / "Vellmar-1.0.2-full.nupkg.partial").string(), "--delta",
                                      (packages / "Vellmar-1.0.1-delta.nupkg").string(), "--delta",
                                      (packages / "Vellmar-1.0.2-delta.nupkg").string())));
  // The sizes of both deltas add up: 1000 + 2000 = 3000 bytes.
  EXPECT_EQ(AppUpdater::Sum(m_updater->Pending()->DeltasToTarget), 3000);
}

TEST_F(DeltaUpdateTest, FallsBackToTheFullPackageWhenPatchingFails) {
  test::WriteFile(m_install.Root() / "patch-fails", "");
  Check(FeedUrl());
  EXPECT_EQ(m_updater->State(), (UpdateState{.Kind = UpdateKind::Ready, .Version = "1.0.2"}));
  EXPECT_EQ(test::ReadFile(m_install.Packages() / "Vellmar-1.0.2-full.nupkg"), kTarget);
  EXPECT_TRUE(PackagesHoldOnly({"Vellmar-1.0.0-full.nupkg", "Vellmar-1.0.2-full.nupkg"}));
  // One request for the full package shows that the result came from the server and not from the
  // patch.
  EXPECT_EQ(m_server.RequestsTo("/launcher/Vellmar-1.0.2-full.nupkg").size(), 1u);
}

TEST_F(DeltaUpdateTest, FallsBackToTheFullPackageWhenADeltaIsBad) {
  // The length is still the 1000 bytes the feed promises, so only the hash gives the delta away.
  // The updater program must then not be started at all, since patching with these bytes could not
  // give the target.
  m_server.Put("/launcher/Vellmar-1.0.1-delta.nupkg", test::Content(1000, 5));
  Check(FeedUrl());
  EXPECT_EQ(m_updater->State().Kind, UpdateKind::Ready);
  EXPECT_EQ(test::ReadFile(m_install.Packages() / "Vellmar-1.0.2-full.nupkg"), kTarget);
  EXPECT_TRUE(m_install.UpdaterCalls().empty());
}

TEST_F(AppUpdaterTest, CancellationKeepsTheLastState) {
  // 4 << 20 is 4194304 bytes. The server stalls after 2097152 of them, which is the 50 percent the
  // test waits for.
  const std::string big = test::Content(4 << 20, 6);
  Publish({AssetJson("1.0.1", "Full", "Vellmar-1.0.1-full.nupkg", big)});
  m_server.Put("/launcher/Vellmar-1.0.1-full.nupkg", big);
  m_server.AddFault({.Path = "/launcher/Vellmar-1.0.1-full.nupkg", .StallAfter = big.size() / 2});
  auto done = m_updater->CheckAndDownloadAsync(FeedUrl(), "", m_cancel.get_token());
  // The snapshot is taken once the download stands at the server's stall (percentages are reported
  // only when they change), so nothing can move between it and the cancellation.
  // Up to the stall at half the package, where the state stops moving.
  bool stalled = test::WaitForProgress([&] { return m_updater->State().Percent >= 50; });
  // The ASSERT below returns from the test, so the download is told to stop first instead of
  // staying in its stalled transfer.
  if (!stalled) m_cancel.request_stop();
  ASSERT_TRUE(stalled) << "the download did not reach the stall within " << test::kProgressBound.count() << " s";
  UpdateState before = m_updater->State();
  ASSERT_EQ(before.Kind, UpdateKind::Downloading);
  EXPECT_EQ(before.Version, "1.0.1");
  EXPECT_GT(before.BytesPerSecond, 0);
  m_cancel.request_stop();
  // The server is still holding back the second half, so finishing within this bound means the
  // cancellation interrupts a transfer that is waiting for data.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The whole state is compared, including percentage and speed: a cancelled run reports neither
  // an error nor a reset.
  EXPECT_EQ(m_updater->State(), before);
  EXPECT_EQ(Lines().size(), 2u);  // nothing after "versão nova"
  EXPECT_TRUE(PackagesHoldOnly({}));
}

TEST_F(AppUpdaterTest, HandsTheReadyPackageToTheUpdaterOnExit) {
  std::vector<std::string> restart = {"--lang=eng", "--size=800x600"};
  // Without a finished download there is nothing to apply; the call returns false and does not
  // even log.
  EXPECT_FALSE(m_updater->ApplyOnExit(restart));
  EXPECT_TRUE(Lines().empty());

  Publish({AssetJson("1.0.1", "Full", "Vellmar-1.0.1-full.nupkg", kFull)});
  m_server.Put("/launcher/Vellmar-1.0.1-full.nupkg", kFull);
  Check(FeedUrl());
  ASSERT_EQ(m_updater->State().Kind, UpdateKind::Ready);
  EXPECT_TRUE(m_updater->ApplyOnExit(restart));
  EXPECT_EQ(Lines().back(), "[update] aplicando 1.0.1 na saída; reinício com: --lang=eng --size=800x600");
  // The updater is a process of its own and may record its start only after ApplyOnExit has
  // returned, hence the polling.
  auto calls = m_install.WaitForUpdaterCalls(1);
  const auto packages = m_install.Packages();
  // The updater is told to wait for the process that calls ApplyOnExit, here the test program
  // itself. Everything after "--" is the restart list, passed on unchanged and in order.
  EXPECT_THAT(calls, ElementsAre(ElementsAre("apply", "--silent", "--waitPid", std::to_string(platform::ProcessId()),
                                             "--package", (packages / "Vellmar-1.0.1-full.nupkg").string(), "--root",
                                             m_install.Root().string(), "--packageDir", packages.string(), "--",
                                             "--lang=eng", "--size=800x600")));

  // A package changed after its download is never handed over.
  test::WriteFile(packages / "Vellmar-1.0.1-full.nupkg", test::Content(kFull.size(), 7));
  // The replaced file has the same size, so the refusal shows that the hash is computed again at
  // exit and not remembered from the download.
  EXPECT_FALSE(m_updater->ApplyOnExit(restart));
  EXPECT_EQ(Lines().back(),
            "[update] falhou: InvalidDataException: SHA-256 do pacote Vellmar-1.0.1-full.nupkg não confere");
  EXPECT_EQ(m_install.UpdaterCalls().size(), 1u);
}

}  // namespace
}  // namespace vellmar
