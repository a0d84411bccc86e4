/*
 * Checks that a launcher with a trusted key refuses store content whose signed statement does not
 * hold, and keeps the earlier install intact. The fixture serves a store from a local server,
 * signs a statement for it and installs from it into a temporary folder. The test first makes a
 * good install, then changes what the server offers and installs again over the same folder.
 * Server content, configuration and serial carry over from one publish to the next, so the order
 * of the steps matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/sha256.h"
#include "content/signing_key.h"
#include "content/store_signature.h"
#include "games/classic_game.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::HasSubstr;

namespace fs = std::filesystem;

// Maps each regular file below root to its content, keyed by its relative path with forward
// slashes, so two snapshots compare equal exactly when paths and bytes match. Empty folders leave
// no trace in it. The iterator throws if root does not exist.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).generic_string()] = test::ReadFile(entry.path());
  }
  return files;
}

/// A classic client installed from a signed store by a launcher that trusts the operator's key.
class SignedContentTest : public testing::Test {
 protected:
  SignedContentTest() {
    m_config.Classic.StoreUrl = m_server.BaseUrl() + "store/";
    m_config.Classic.Channel = "classic";
    m_config.PatchRequestsPerSecond = 0;
    m_config.TrustedKeys = {m_operator.Public().Base64()};
  }

  // Puts the files on the server and then a statement over the SHA-256 of their manifest, valid
  // for one hour. Each call uses up one serial, so a later publish outranks an earlier one unless
  // a test sets m_serial back.
  void Publish(const std::string& version, const test::Files& files, const SigningKey& key) {
    test::PutStore(m_server, "/store/", "classic", version, files);
    SignedStatement statement{
        "channel",  "classic",
        version,    Sha256::Of(test::ManifestJson(version, files)),
        m_serial++, StoreSignature::FormatTime(std::chrono::system_clock::now() + std::chrono::hours(1))};
    m_server.Put("/store/channels/classic.json.sig", StoreSignature::Sign(statement, std::span(&key, 1)));
  }

  // Builds a new ClassicGame each time, so a change to m_config takes effect on the next call and
  // earlier installs are known only from disk. The log is emptied first, so that it holds the
  // lines of this run alone.
  ContentResult Install() {
    m_log.clear();
    ContentSinks sinks;
    sinks.Log = [this](const std::string& line) {
      // The lock lets the sink be called from more than one thread.
      std::lock_guard lock(m_lock);
      m_log.push_back(line);
    };
    return ClassicGame(m_layout, m_config, m_http, sinks, {1, 1, 2000}).InstallAsync({});
  }

  test::StoreServer m_server;
  // Must stay below m_server, since members are initialized in order and this one needs the
  // server's certificate. The same holds for m_layout, which takes its path from m_root.
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  test::TempDir m_root;
  GameLayout m_layout{m_root.Path(), false};
  LauncherConfig m_config;
  SigningKey m_operator = SigningKey::FromSeed(std::string(32, 'o'));
  SigningKey m_stranger = SigningKey::FromSeed(std::string(32, 's'));
  std::uint64_t m_serial = 100;
  std::mutex m_lock;
  std::vector<std::string> m_log;
  test::Files m_v1{{"main.exe", "classic 1"}, {"Data/a.bin", test::Content(2000, 1)}};
  // Uses the same paths as m_v1, and main.exe even has the same length, so a wrongly applied
  // update shows in the contents and not in names or sizes.
  test::Files m_v2{{"main.exe", "classic 2"}, {"Data/a.bin", test::Content(2000, 2)}};
};

TEST_F(SignedContentTest, ARefusedStatementLeavesTheInstallAsItWasAndPlayable) {
  Publish("1.0.0", m_v1, m_operator);
  ASSERT_EQ(Install().Outcome, ContentOutcome::Done);
  // Taken after the good install with serial 100; every refused publish below must leave exactly
  // these files.
  const auto installed = Snapshot(m_layout.ClassicDir());

  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"signed by an unknown key", [&] { Publish("2.0.0", m_v2, m_stranger); }},
      {"manifest edited after signing",
       [&] {
         Publish("2.0.0", m_v2, m_operator);
         // The statement still carries the hash of the manifest for m_v2, so the manifest now
         // served no longer matches it although the signature itself is valid.
         m_server.Put("/store/manifests/classic/2.0.0.json", test::ManifestJson("2.0.0", m_v1));
       }},
      {"an old but validly signed store served again",
       [&] {
         // Serial 50 is below the 100 already installed. The version and files equal the installed
         // ones, so here the outcome and the log line are what show the refusal.
         m_serial = 50;
         Publish("1.0.0", m_v1, m_operator);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ContentResult result = Install();
    EXPECT_EQ(result.Outcome, ContentOutcome::OfflineInstalled);
    EXPECT_EQ(result.Version, "1.0.0");
    EXPECT_THAT(m_log, Contains(HasSubstr("assinatura: ")));
    EXPECT_EQ(Snapshot(m_layout.ClassicDir()), installed);
  }

  // With no trusted keys, the same stranger's signature no longer stops the update, even at serial
  // 51, which is below the installed 100.
  m_config.TrustedKeys.clear();
  Publish("2.0.0", m_v2, m_stranger);
  EXPECT_EQ(Install().Version, "2.0.0");
}

}  // namespace
}  // namespace vellmar
