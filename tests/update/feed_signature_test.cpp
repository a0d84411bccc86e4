/*
 * Checks that an updater given a trusted key accepts a feed only with a matching signature beside
 * it. The fixture keeps the feed and its ".sig" sidecar in a folder, signs them there and copies
 * both to the server. Check() then runs a new updater that trusts the operator's key. The refusal
 * cases change the served copies or the signing key and expect an error state with the reason in
 * its message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/sha256.h"
#include "content/signing_key.h"
#include "content/store_signature.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "update/app_updater.h"
#include "update/fake_install.h"
#include "update/feed_signature.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

// The listed version equals the installed one, so an accepted feed ends in UpdateKind::None and no
// package is fetched. The made-up digest of 64 letters is therefore never compared with a file.
const std::string kFeed =
    R"({"Assets":[{"PackageId":"Vellmar","Version":"1.0.0","Type":"Full","FileName":"Vellmar-1.0.0-full.nupkg",)"
    R"("SHA256":")" +
    std::string(64, 'a') + R"(","Size":10}]})";

/// An installed launcher at 1.0.0 that trusts the operator's key, and its feed folder on 127.0.0.1,
/// signed the way a release signs it.
class FeedSignatureTest : public testing::Test {
 protected:
  FeedSignatureTest() {
    test::WriteFile(m_folder / FeedName(), kFeed);
    Sign(m_operator);
  }

  static std::string FeedName() { return ReleaseFeed::FileNameFor(VelopackLocator::DefaultChannel()); }
  // Signs the feed file in the folder and then serves it again, so feed and sidecar on the server
  // belong together after each call. The statement is signed with a lifetime of one hour.
  SignedStatement Sign(const SigningKey& key) {
    SignedStatement statement =
        FeedSignature::SignFeedFile(m_folder / FeedName(), std::string(VelopackLocator::DefaultChannel()),
                                    std::span(&key, 1), std::chrono::hours(1));
    Serve();
    return statement;
  }
  void Serve() {
    for (const char* suffix : {"", ".sig"}) {
      m_server.Put("/launcher/" + FeedName() + suffix, test::ReadFile(m_folder / (FeedName() + suffix)));
    }
  }

  UpdateState Check() {
    AppUpdater updater(m_http, m_install.Locator());
    updater.SetLog([this](const std::string& line) { m_lines.push_back(line); });
    // Each check builds a new updater and a new trust object, but state.json stays the same for
    // the whole test.
    updater.SetTrust(StoreTrust::From(std::vector<std::string>{m_operator.Public().Base64()}, m_state / "state.json"));
    auto done = updater.CheckAndDownloadAsync(m_server.BaseUrl() + "launcher/", "", {});
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return updater.State();
  }

  test::StoreServer m_server{{}, test::Scheme::Http};
  test::FakeInstall m_install;
  std::shared_ptr<HttpClient> m_http = HttpClient::Create(4);
  test::TempDir m_folder;
  test::TempDir m_state;
  SigningKey m_operator = SigningKey::FromSeed(std::string(32, 'r'));
  std::vector<std::string> m_lines;
};

TEST_F(FeedSignatureTest, ASignedFeedIsReadAndEachSigningRaisesTheSerial) {
  const SignedStatement first = StoreSignature::ReadUnchecked(test::ReadFile(m_folder / (FeedName() + ".sig")));
  EXPECT_EQ(first.Type, "feed");
  EXPECT_EQ(first.Version, "1.0.0");
  EXPECT_EQ(first.Manifest, Sha256::Of(kFeed));
  // The constructor has already signed once and its sidecar is still in the folder, so this second
  // signing has to continue from that serial.
  EXPECT_EQ(Sign(m_operator).Serial, first.Serial + 1);
  EXPECT_EQ(Check().Kind, UpdateKind::None);
}

TEST_F(FeedSignatureTest, ARefusedFeedFailsTheCheck) {
  struct Case {
    const char* name;
    std::function<void()> attack;
    const char* reason;
  } cases[] = {
      {"feed edited after signing", [&] { m_server.Put("/launcher/" + FeedName(), kFeed + " "); },
       "o feed não confere"},
      {"signed by an unknown key", [&] { Sign(SigningKey::FromSeed(std::string(32, 'x'))); },
       "nenhuma assinatura válida"},
      {"missing sidecar", [&] { m_server.Remove("/launcher/" + FeedName() + ".sig"); }, "ausente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores a good pair before each case: the edited feed, the foreign signature or the removed
    // sidecar of the previous case is replaced on the server.
    Sign(m_operator);
    c.attack();
    m_lines.clear();
    UpdateState state = Check();
    EXPECT_EQ(state.Kind, UpdateKind::Error);
    EXPECT_THAT(state.Message, StartsWith("assinatura: "));
    EXPECT_THAT(state.Message, HasSubstr(c.reason));
    EXPECT_THAT(m_lines, Contains(StartsWith("[update] falhou: InvalidDataException: assinatura: ")));
  }
}

}  // namespace
}  // namespace vellmar
