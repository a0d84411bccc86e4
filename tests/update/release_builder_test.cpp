/*
 * Runs ReleaseBuilder on a small made-up launcher build and checks the result from the consumer's
 * side. The builder writes the package and the feed into a folder that the test server publishes,
 * and the real AppUpdater of a fake 1.0.0 install then downloads from there. This ties the writing
 * and the reading side together, with and without a signature. The last test gives the builder bad
 * options and checks that the feed keeps its single entry.
 */
#include "update/release_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/error.h"
#include "base/sha256.h"
#include "content/store_trust.h"
#include "net/http_client.h"
#include "platform/system_info.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "update/app_updater.h"
#include "update/fake_install.h"
#include "update/velopack_app.h"

namespace vellmar {
namespace {

using testing::ElementsAre;

/// A built launcher folder; `marker` tells the versions apart.
void WriteBuild(const std::filesystem::path& dir, const std::string& marker) {
  // The marker is appended to the program, so two builds differ in that file and in version.txt,
  // while the DLL stays the same. These three files are the count that result.Files is compared
  // with.
  test::WriteFile(dir / "vellmar-launcher.exe", test::Content(40000, 3) + marker);
  test::WriteFile(dir / "platforms" / "qwindows.dll", test::Content(20000, 4));
  test::WriteFile(dir / "version.txt", marker);
}

class ReleaseBuilderTest : public testing::Test {
 protected:
  // Gives valid options for an unsigned release; tests change single fields afterwards. The
  // "launcher" folder must match the path that CheckInstall requests, since the server publishes
  // m_www.
  ReleaseOptions Options(const std::string& version) {
    ReleaseOptions options;
    options.Built = m_built.Path();
    options.Feed = m_www / "launcher";
    options.Version = version;
    options.Channel = std::string(VelopackLocator::DefaultChannel());
    return options;
  }

  // Parses the feed from disk on each call, so it shows what a release really wrote and not what
  // the builder returned.
  ReleaseFeed Feed() const {
    return ReleaseFeed::Parse(
        test::ReadFile(m_www / "launcher" / ReleaseFeed::FileNameFor(VelopackLocator::DefaultChannel())));
  }

  /// The launcher's updater of the fake install, run once against the served feed.
  std::unique_ptr<AppUpdater> CheckInstall(std::shared_ptr<const StoreTrust> trust = nullptr) {
    auto updater = std::make_unique<AppUpdater>(m_http, m_install.Locator());
    // Without a trust object SetTrust is not called, and the updater also takes an unsigned feed.
    if (trust) updater->SetTrust(std::move(trust));
    auto done = updater->CheckAndDownloadAsync(m_server.BaseUrl() + "launcher/", "", {});
    // ASSERT macros work only in functions that return void, so a timeout is recorded here and the
    // updater is returned all the same.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return updater;
  }

  test::TempDir m_built;
  test::TempDir m_www;
  // Has to come after m_www, because members are initialized in the order of their declaration and
  // the server needs that folder's path.
  test::StoreServer m_server{m_www.Path(), test::Scheme::Http};
  test::FakeInstall m_install{"1.0.0"};
  std::shared_ptr<HttpClient> m_http = HttpClient::Create(4);
};

TEST_F(ReleaseBuilderTest, TheLaunchersUpdaterDownloadsVerifiesAndHandsOverTheRelease) {
  WriteBuild(m_built.Path(), "1.0.0");
  ReleaseBuilder::Release(Options("1.0.0"));
  WriteBuild(m_built.Path(), "1.0.1");
  // The second release goes into the same feed folder, so the feed must keep the 1.0.0 entry and
  // put the new one behind it.
  ReleaseResult result = ReleaseBuilder::Release(Options("1.0.1"));

  EXPECT_EQ(result.Files, 3);
  EXPECT_EQ(result.Asset.FileName, "Vellmar-1.0.1-full.nupkg");
  std::filesystem::path package = m_www / "launcher" / "Vellmar-1.0.1-full.nupkg";
  EXPECT_EQ(result.Asset.SHA256, Sha256::HashFile(package).Sha256);
  EXPECT_EQ(result.Asset.Size, static_cast<std::int64_t>(std::filesystem::file_size(package)));
  ASSERT_EQ(Feed().Assets.size(), 2u);
  EXPECT_EQ(Feed().Assets[0].Version.ToString(), "1.0.0");
  EXPECT_EQ(Feed().Assets[1], result.Asset);

  auto manifest = VelopackApp::ManifestInPackage(package);
  ASSERT_TRUE(manifest);
  // Options() sets neither id, title nor main program, so these values are the defaults of
  // ReleaseOptions.
  EXPECT_EQ(*manifest, (PackageManifest{"Vellmar", "Vellmar Online", result.Asset.Version,
                                        std::string(VelopackLocator::DefaultChannel()), "vellmar-launcher.exe"}));

  auto updater = CheckInstall();
  ASSERT_EQ(updater->State(), (UpdateState{UpdateKind::Ready, "1.0.1", 0, 0, "", false}));
  EXPECT_EQ(Sha256::HashFile(m_install.Packages() / result.Asset.FileName).Sha256, result.Asset.SHA256);
  // The start of the next launcher would find the same package by its description.
  EXPECT_EQ(VelopackApp::NewerLocalPackage(m_install.Packages(), *m_install.Locator().CurrentManifest()),
            m_install.Packages() / result.Asset.FileName);

  std::vector<std::string> restart = {"--lang=eng"};
  ASSERT_TRUE(updater->ApplyOnExit(restart));
  auto calls = m_install.WaitForUpdaterCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  // Looks only for the command and the package path, in any position among the arguments.
  EXPECT_THAT(calls[0],
              testing::IsSupersetOf({std::string("apply"), (m_install.Packages() / result.Asset.FileName).string()}));
}

TEST_F(ReleaseBuilderTest, ASignedFeedIsAcceptedByTheTrustingUpdater) {
  SigningKey key = SigningKey::Generate();
  WriteBuild(m_built.Path(), "1.0.1");
  ReleaseOptions options = Options("1.0.1");
  options.Keys = {key};
  ReleaseResult result = ReleaseBuilder::Release(options);
  ASSERT_TRUE(result.Statement);
  EXPECT_EQ(result.Statement->Version, "1.0.1");

  test::TempDir state;
  // The trust holds just the public half of the key used for the release, so the updater can reach
  // Ready only if that signature is accepted.
  auto trust = StoreTrust::From(std::vector<std::string>{key.Public().Base64()}, state / "state.json");
  EXPECT_EQ(CheckInstall(trust)->State().Kind, UpdateKind::Ready);

  // Another release into the signed feed needs the key, or the launcher would refuse the feed.
  WriteBuild(m_built.Path(), "1.0.2");
  // Options() carries no keys. The refusal must come before anything is written: the feed keeps
  // its one entry and no 1.0.2 package appears.
  EXPECT_THROW(ReleaseBuilder::Release(Options("1.0.2")), Error);
  EXPECT_EQ(Feed().Assets.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(m_www / "launcher" / "Vellmar-1.0.2-full.nupkg"));
}

TEST_F(ReleaseBuilderTest, RefusesBeforeWriting) {
  WriteBuild(m_built.Path(), "1.0.0");
  ReleaseBuilder::Release(Options("1.0.0"));
  // Each case spoils one field of otherwise valid 1.0.1 options, so the error kind can be traced
  // to that field. Malformed values give Format, unusable folders or a missing program give
  // Argument, and a version already in the feed gives InvalidOperation.
  struct Case {
    const char* name;
    std::function<void(ReleaseOptions&)> change;
    ErrorKind kind;
  } cases[] = {
      {"bad version", [](ReleaseOptions& o) { o.Version = "1.0"; }, ErrorKind::Format},
      {"bad channel", [](ReleaseOptions& o) { o.Channel = "../win"; }, ErrorKind::Format},
      {"bad id", [](ReleaseOptions& o) { o.PackageId = "a/b"; }, ErrorKind::Format},
      {"missing folder", [this](ReleaseOptions& o) { o.Built = m_built / "missing"; }, ErrorKind::Argument},
      {"feed inside build", [this](ReleaseOptions& o) { o.Feed = m_built / "feed"; }, ErrorKind::Argument},
      {"no main program", [](ReleaseOptions& o) { o.MainExe = "other.exe"; }, ErrorKind::Argument},
      {"version already released", [](ReleaseOptions& o) { o.Version = "1.0.0"; }, ErrorKind::InvalidOperation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseOptions options = Options("1.0.1");
    c.change(options);
    try {
      ReleaseBuilder::Release(options);
      // Reached only if the release went through. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "released";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), c.kind) << error.what();
    }
    // The single entry is the 1.0.0 release made at the start; a refused release must not add to
    // it or remove it.
    EXPECT_EQ(Feed().Assets.size(), 1u);
  }

  // With Replace the same version is packed again and listed once.
  WriteBuild(m_built.Path(), "1.0.0 rebuilt");
  ReleaseOptions again = Options("1.0.0");
  again.Replace = true;
  ReleaseResult result = ReleaseBuilder::Release(again);
  EXPECT_THAT(Feed().Assets, ElementsAre(result.Asset));
}

}  // namespace
}  // namespace vellmar
