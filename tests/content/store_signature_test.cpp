/*
 * Covers signed stores from the bytes of a statement up to a client that fetches a manifest. A
 * sidecar beside the channel pointer or flat manifest holds a statement of type, channel, version,
 * manifest hash, serial and expiry, with one or more signatures. Fetching with a StoreTrust checks
 * that statement against what was asked for and what was served, and remembers the highest serial
 * per pointer URL. The fixture publishes a valid store first, so each test changes one thing and
 * looks at the outcome. Later tests cover the date and duration forms that expiries depend on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/signing_key.h"
#include "content/store_signature.h"
#include "content/store_trust.h"
#include "support/error_message.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using std::chrono::system_clock;
using testing::HasSubstr;
using testing::StartsWith;

// Built once from a fixed seed, so its key id is the same in every run. It lives until the program
// ends, which lets callers take its address for a one-element span.
const SigningKey& OperatorKey() {
  static const SigningKey key = SigningKey::FromSeed(std::string(32, '\x11'));
  return key;
}

// A second valid key that no trust list here contains, so its signatures are correct but count for
// nothing.
const SigningKey& StrangerKey() {
  static const SigningKey key = SigningKey::FromSeed(std::string(32, '\x22'));
  return key;
}

// Taken from the current clock, so the statements in these tests do not expire as time passes.
std::string InADay() { return StoreSignature::FormatTime(system_clock::now() + std::chrono::hours(24)); }

TEST(StoreSignature, CanonicalFormIsCompactJsonInFixedOrder) {
  // The serial is written as a bare number, while the other fields are strings.
  SignedStatement statement{"channel", "beta", "1.2.0", std::string(64, 'a'), 1765900000, "2027-01-01T00:00:00Z"};
  EXPECT_EQ(StoreSignature::Canonical(statement),
            R"({"type":"channel","channel":"beta","version":"1.2.0","manifest":")" + std::string(64, 'a') +
                R"(","serial":1765900000,"expires":"2027-01-01T00:00:00Z"})");
  statement.Channel = "b\"é";
  EXPECT_THAT(StoreSignature::Canonical(statement), HasSubstr(R"("channel":"b\"\u00E9")"));
}

TEST(StoreSignature, VerifiesOnlyTheSignedBytesUnderATrustedKey) {
  SignedStatement statement{"flat", "", "7", std::string(64, 'b'), 3, InADay()};
  // One signature by a trusted key is enough: the stranger's comes first and does not spoil the
  // result. KeyIds lists them in signing order.
  const SigningKey both[] = {StrangerKey(), OperatorKey()};
  const std::string sidecar = StoreSignature::Sign(statement, both);
  const PublicKey trusted[] = {OperatorKey().Public()};
  EXPECT_EQ(StoreSignature::Verify(sidecar, trusted), statement);
  EXPECT_EQ(StoreSignature::KeyIds(sidecar),
            (std::vector<std::string>{StrangerKey().Public().KeyId(), OperatorKey().Public().KeyId()}));
  // A key id is the first 16 hex digits of the SHA-256 over the raw key bytes, not over their
  // Base64 text.
  EXPECT_EQ(OperatorKey().Public().KeyId(), Sha256::Of(*DecodeBase64(OperatorKey().Public().Base64())).substr(0, 16));

  std::string raised = sidecar;
  // The replaced text `"serial":3` is 10 characters long, so only the digit changes and the JSON
  // stays well formed.
  raised.replace(raised.find("\"serial\":3"), 10, "\"serial\":4");
  std::string extra = sidecar;
  // An added field is refused too, even though every signed field keeps its value.
  extra.replace(extra.find("\"type\""), 6, "\"x\":1,\"type\"");
  for (const std::string& forged : {raised, extra}) {
    EXPECT_THAT(test::ErrorMessage(ErrorKind::InvalidData, [&] { StoreSignature::Verify(forged, trusted); }),
                StartsWith("assinatura: "));
  }
}

/// A store on 127.0.0.1 whose channel "beta" is published and signed, and a launcher's trust in
/// the operator's key with its serial memory in a temporary "state.json".
class SignedStoreTest : public testing::Test {
 protected:
  // Runs after all members are initialised, so the server and m_files are ready. Serial 10 is the
  // baseline the other tests go below or above.
  SignedStoreTest() { Publish("beta", "1.0.0", 10, InADay(), OperatorKey()); }

  std::string Base() const { return m_server.BaseUrl() + "store/"; }
  // This full URL is the key under which the trust remembers serials.
  std::string PointerUrl(const std::string& channel) const { return Base() + AssetChannel::PointerKey(channel); }
  std::string SidecarPath(const std::string& channel) const {
    return "/store/" + AssetChannel::PointerKey(channel) + ".sig";
  }

  // Puts pointer, manifest and a matching sidecar on the server, replacing what was there for that
  // channel. The hash is taken over ManifestJson with the same version and files that PutStore
  // receives, so it fits the served manifest. The statement is returned so that a test can sign it
  // again for another place.
  SignedStatement Publish(const std::string& channel, const std::string& version, std::uint64_t serial,
                          const std::string& expires, const SigningKey& key) {
    test::PutStore(m_server, "/store/", channel, version, m_files);
    SignedStatement statement{"channel", channel, version, Sha256::Of(test::ManifestJson(version, m_files)),
                              serial,    expires};
    m_server.Put(SidecarPath(channel), StoreSignature::Sign(statement, std::span(&key, 1)));
    return statement;
  }

  AssetManifest Fetch(const std::string& channel = "beta") {
    return AssetSync::FetchChannelManifestAsync(*m_http, Base(), channel, {}, m_trust.get());
  }

  // Order matters here: m_http needs the server's CaPem, and m_trust needs the folder and an
  // existing key.
  test::StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  test::TempDir m_dir;
  test::Files m_files{{"game.exe", "MZ game"}, {"data/a.bin", test::Content(3000, 1)}};
  std::shared_ptr<const StoreTrust> m_trust =
      StoreTrust::From(std::vector<std::string>{OperatorKey().Public().Base64()}, m_dir / "state.json");
};

TEST_F(SignedStoreTest, ASignedStoreIsTakenAndItsSerialRemembered) {
  EXPECT_EQ(Fetch().Version(), "1.0.0");
  EXPECT_EQ(m_trust->HighestSerial(PointerUrl("beta")), 10u);
}

TEST_F(SignedStoreTest, EveryAttackIsRefusedWithItsReason) {
  // `reason` is the part of the message that tells one refusal from another. Content that fails a
  // check gives InvalidData; a document over the size limit gives Format.
  struct Case {
    const char* name;
    std::function<void()> attack;
    const char* reason;
    ErrorKind kind = ErrorKind::InvalidData;
  } cases[] = {
      {"manifest edited after signing",
       [&] {
         // Only the manifest changes; the sidecar still states the hash of the earlier one.
         m_server.Put("/store/manifests/beta/1.0.0.json", test::ManifestJson("1.0.0", {{"game.exe", "evil"}}));
       },
       "o manifest não confere com o sha256 assinado"},
      {"pointer names another version than its statement",
       [&] { test::PutStore(m_server, "/store/", "beta", "1.0.1", m_files); }, "declaração da versão 1.0.0"},
      {"statement copied from another channel",
       [&] {
         SignedStatement other = Publish("alpha", "1.0.0", 11, InADay(), OperatorKey());
         // The signature is genuine and the key trusted, so only the channel named inside the
         // statement gives it away.
         m_server.Put(SidecarPath("beta"), StoreSignature::Sign(other, std::span(&OperatorKey(), 1)));
       },
       "declaração do canal \"alpha\" servida para o canal \"beta\""},
      {"signed by an unknown key", [&] { Publish("beta", "1.0.0", 12, InADay(), StrangerKey()); },
       "nenhuma assinatura válida de uma chave confiável"},
      {"past its expiry",
       [&] {
         // The serial is higher than the one seen, so the expiry an hour ago is the only reason
         // left to refuse.
         Publish("beta", "1.0.0", 12, StoreSignature::FormatTime(system_clock::now() - std::chrono::hours(1)),
                 OperatorKey());
       },
       "declaração expirada em "},
      {"a lower serial than already seen", [&] { Publish("beta", "1.0.0", 9, InADay(), OperatorKey()); },
       "serial 9 abaixo do já visto (10)"},
      {"missing sidecar", [&] { m_server.Remove(SidecarPath("beta")); }, "ausente (HTTP 404)"},
      {"missing sidecar of a store without list permission",
       [&] { m_server.AddFault({.Path = SidecarPath("beta"), .Status = 403}); }, "ausente (HTTP 403)"},
      {"a sidecar of 50 MB", [&] { m_server.Put(SidecarPath("beta"), std::string(50u << 20, ' ')); },
       "documento passa do limite de 64 KiB", ErrorKind::Format},
      {"an endless sidecar",
       [&] {
         // This body has no end, so the refusal must come as soon as the limit is passed rather
         // than after the download.
         test::Fault endless;
         endless.Path = SidecarPath("beta");
         endless.Endless = true;
         m_server.AddFault(endless);
       },
       "documento passa do limite de 64 KiB", ErrorKind::Format},
      {"a sidecar that is not a statement", [&] { m_server.Put(SidecarPath("beta"), "<html>"); },
       "declaração não é um objeto JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.ClearFaults();
    // Restores a valid store at serial 10. Had a refused statement with serial 11 or 12 been
    // remembered, this publish would be rejected in the next round.
    Publish("beta", "1.0.0", 10, InADay(), OperatorKey());
    // Must succeed, which shows that the refusal below comes from the change made in between.
    Fetch();
    c.attack();
    std::string message = test::ErrorMessage(c.kind, [&] { Fetch(); });
    EXPECT_THAT(message, StartsWith("assinatura: "));
    EXPECT_THAT(message, HasSubstr(c.reason));
    // A refused statement must not move the remembered serial.
    EXPECT_EQ(m_trust->HighestSerial(PointerUrl("beta")), 10u);
  }
}

TEST_F(SignedStoreTest, WithoutTrustNoSidecarIsAskedFor) {
  // With the sidecar gone, a fetch that needed it would fail.
  m_server.Remove(SidecarPath("beta"));
  EXPECT_EQ(AssetSync::FetchChannelManifestAsync(*m_http, Base(), "beta", {}).Version(), "1.0.0");
  EXPECT_TRUE(m_server.RequestsTo(SidecarPath("beta")).empty());
}

TEST_F(SignedStoreTest, TheSerialMemoryOutlivesTheRunAndAcceptsAnEqualSerial) {
  Publish("beta", "1.0.1", 20, InADay(), OperatorKey());
  Fetch();
  // A second trust object over the same state.json stands for the next start of the program; it
  // must read serial 20 from the file.
  auto nextRun = StoreTrust::From(std::vector<std::string>{OperatorKey().Public().Base64()}, m_dir / "state.json");
  EXPECT_EQ(nextRun->HighestSerial(PointerUrl("beta")), 20u);
  EXPECT_EQ(AssetSync::FetchChannelManifestAsync(*m_http, Base(), "beta", {}, nextRun.get()).Version(), "1.0.1");
  // Signed by the right key and not expired, but 19 is below the 20 read from the file.
  Publish("beta", "1.0.0", 19, InADay(), OperatorKey());
  EXPECT_THAT(
      test::ErrorMessage(ErrorKind::InvalidData,
                         [&] { AssetSync::FetchChannelManifestAsync(*m_http, Base(), "beta", {}, nextRun.get()); }),
      HasSubstr("serial 19 abaixo do já visto (20)"));
}

TEST_F(SignedStoreTest, AFlatFolderNeedsAFlatStatementOfItsVersion) {
  test::PutFlat(m_server, "/flat/", "5", m_files);
  // The hash is right in all three statements, so a refusal can only come from the type or the
  // version.
  const std::string hash = Sha256::Of(test::ManifestJson("5", m_files));
  struct Case {
    SignedStatement statement;
    const char* error;  // empty: accepted
  } cases[] = {
      {{"flat", "", "5", hash, 1, InADay()}, ""},
      {{"channel", "", "5", hash, 1, InADay()}, "declaração do tipo \"channel\" onde se espera \"flat\""},
      {{"flat", "", "4", hash, 1, InADay()}, "declaração da versão 4 para a versão 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement.ToString());
    m_server.Put("/flat/.zd-manifest.json.sig", StoreSignature::Sign(c.statement, std::span(&OperatorKey(), 1)));
    auto fetch = [&] { return AssetSync::FetchManifestAsync(*m_http, m_server.BaseUrl() + "flat", {}, m_trust.get()); };
    if (*c.error == '\0') {
      EXPECT_EQ(fetch().Version(), "5");
    } else {
      EXPECT_THAT(test::ErrorMessage(ErrorKind::InvalidData, fetch), HasSubstr(c.error));
    }
  }
}

TEST(StoreSignatureTime, ParsesOnlyUtcSecondsAndDurations) {
  // 2028 is a leap year and 2027 is not, so the same day is valid here and refused below. The
  // other bad forms have hour 24, a blank for the T, an offset for the Z, and a one-digit month.
  EXPECT_EQ(StoreSignature::FormatTime(*StoreSignature::ParseTime("2028-02-29T23:59:59Z")), "2028-02-29T23:59:59Z");
  for (const char* bad : {"2027-02-29T00:00:00Z", "2027-01-01T24:00:00Z", "2027-01-01 00:00:00Z",
                          "2027-01-01T00:00:00+00:00", "2027-1-01T00:00:00Z"}) {
    EXPECT_EQ(StoreSignature::ParseTime(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(StoreSignature::ParseDuration("30d"), std::chrono::hours(24 * 30));
  EXPECT_EQ(StoreSignature::ParseDuration("12h"), std::chrono::hours(12));
  // A duration is a positive whole number with the unit d or h; zero, a sign, a fraction, a
  // missing part or another unit is refused.
  for (const char* bad : {"0d", "-1d", "30", "d", "1w", "1.5d"}) {
    EXPECT_EQ(StoreSignature::ParseDuration(bad), std::nullopt) << bad;
  }
}

TEST(StoreSignatureTime, FarYearsKeepTheirOrderAndFarExpiriesAreRefusedBeforeSigning) {
  using std::chrono::seconds;
  // A system_clock that counts nanoseconds in 64 bits ends in April 2262, so 2263 already lies
  // beyond it.
  const auto now = system_clock::now();
  // The clock holds fewer years than the date form names; a far year must not wrap into the past.
  for (const char* farYear : {"2263-01-01T00:00:00Z", "2300-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    SCOPED_TRACE(farYear);
    std::optional<system_clock::time_point> expires = StoreSignature::ParseTime(farYear);
    ASSERT_TRUE(expires);
    // Only the order is required: a year the clock cannot hold need not come back as the same
    // date, but it must stay in the future.
    EXPECT_GT(*expires, now);
    SignedStatement statement{"channel", "beta", "1.0", std::string(64, 'a'), 1, farYear};
    EXPECT_NO_THROW(StoreSignature::RequireClaim(statement, {"channel", "beta", "1.0"}, now, std::nullopt));
  }
  EXPECT_LT(*StoreSignature::ParseTime("0001-01-01T00:00:00Z"), *StoreSignature::ParseTime("1970-01-01T00:00:00Z"));

  // The sum starts from the whole second, since the text form of a time has no fractions.
  EXPECT_EQ(StoreSignature::ExpiryAfter(now, std::chrono::hours(24 * 30)),
            std::chrono::floor<seconds>(now) + std::chrono::hours(24 * 30));
  const system_clock::time_point latest = StoreSignature::LatestExpiry();
  EXPECT_LE(latest, *StoreSignature::ParseTime("9999-12-31T23:59:59Z"));
  // The limit itself is allowed: 10 seconds from 10 seconds before it land exactly on it, and 11
  // go past.
  EXPECT_EQ(StoreSignature::ExpiryAfter(latest - seconds(10), seconds(10)), latest);
  EXPECT_EQ(StoreSignature::ExpiryAfter(latest - seconds(10), seconds(11)), std::nullopt);
  // 100000 days are about 273 years. ParseDuration accepts both lengths, and ExpiryAfter has to
  // refuse them; 9999999 days counted in nanoseconds would not even fit into 64 bits.
  EXPECT_EQ(StoreSignature::ExpiryAfter(now, *StoreSignature::ParseDuration("100000d")), std::nullopt);
  EXPECT_EQ(StoreSignature::ExpiryAfter(now, *StoreSignature::ParseDuration("9999999d")), std::nullopt);
}

}  // namespace
}  // namespace vellmar
