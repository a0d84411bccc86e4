/*
 * Checks that the current user's Windows proxy settings steer the HTTP client built by AssetSync.
 * Each test hides the proxy variables, starts a local store and a local forward proxy, writes a
 * connection settings value to the registry and then fetches a small document. The result is
 * checked from several sides: what the settings reader returns, which proxy the client announces
 * through OnProxy, and whether the store was reached from a port the proxy opened. The registry
 * value is the real account's own, so the guard's destructor must run to put it back.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "content/asset_sync.h"
#include "net/http_client.h"
#include "platform/system_proxy.h"
#include "support/forward_proxy.h"
#include "support/scoped_variable.h"
#include "support/store_server.h"

namespace vellmar {
namespace {

constexpr const wchar_t* kConnectionsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kConnectionSettings = L"DefaultConnectionSettings";
constexpr DWORD kSettingsVersion = 0x46;
// Bits of the flags word. Each test sets just one of them, so a proxy that is found can only come
// from that kind of setting.
constexpr DWORD kUsesProxy = 0x2;
constexpr DWORD kUsesScript = 0x4;

/// The current user's connection settings as the system's settings page writes them, for the test's
/// lifetime; the earlier value comes back afterwards.
class ScopedConnectionSettings {
 public:
  // Backs up the present value, then writes three words, three strings and a zero tail. Each
  // string is its byte count followed by its bytes without a terminator: a bypass of "*.lan"
  // becomes the word 5 and five bytes, an empty script the word 0 alone.
  ScopedConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass,
                           const std::string& script) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kConnectionsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &m_key, nullptr);
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; the second fills a buffer of that
    // size. If the value doesn't exist, m_previous stays empty, which tells the destructor to
    // delete instead of restore.
    if (RegQueryValueExW(m_key, kConnectionSettings, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      m_previous.emplace(size);
      RegQueryValueExW(m_key, kConnectionSettings, nullptr, &type, m_previous->data(), &size);
    }
    std::vector<BYTE> value;
    // The braces around 1 make it a DWORD; a plain int in the list would keep the loop's type from
    // being deduced.
    for (DWORD word : {kSettingsVersion, DWORD{1}, flags}) Append(value, word);
    for (const std::string* text : {&proxy, &bypass, &script}) {
      Append(value, static_cast<DWORD>(text->size()));
      value.insert(value.end(), text->begin(), text->end());
    }
    for (int i = 0; i < 8; ++i) Append(value, 0);
    RegSetValueExW(m_key, kConnectionSettings, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
  }

  ~ScopedConnectionSettings() {
    if (m_previous) {
      RegSetValueExW(m_key, kConnectionSettings, 0, REG_BINARY, m_previous->data(),
                     static_cast<DWORD>(m_previous->size()));
    } else {
      RegDeleteValueW(m_key, kConnectionSettings);
    }
    RegCloseKey(m_key);
  }

  ScopedConnectionSettings(const ScopedConnectionSettings&) = delete;
  ScopedConnectionSettings& operator=(const ScopedConnectionSettings&) = delete;

 private:
  // Adds the word's four bytes in memory order, which on Windows is lowest byte first: 0x46
  // becomes 46 00 00 00.
  static void Append(std::vector<BYTE>& bytes, DWORD word) {
    BYTE raw[sizeof word];
    std::memcpy(raw, &word, sizeof word);
    bytes.insert(bytes.end(), raw, raw + sizeof word);
  }

  HKEY m_key = nullptr;
  // Empty means there was no value before, which differs from a value that held no bytes.
  std::optional<std::vector<BYTE>> m_previous;
};

/// The environment's proxy variables out of the way: they would outrank the system's settings.
struct WithoutEnvironmentProxies {
  test::ScopedVariable Http{"http_proxy", std::nullopt};
  test::ScopedVariable Https{"https_proxy", std::nullopt};
  test::ScopedVariable All{"all_proxy", std::nullopt};
  test::ScopedVariable NoProxy{"no_proxy", std::nullopt};
};

std::string LocalhostBase(const test::StoreServer& server) {
  std::string base = server.BaseUrl();
  return base.replace(base.find("127.0.0.1"), 9, "localhost");
}

TEST(SystemProxy, TheUsersProxySettingCarriesTheLaunchersRequests) {
  WithoutEnvironmentProxies environment;
  test::StoreServer store;
  test::ForwardProxy proxy;
  // Needs the running proxy's address, and must be in place before the settings are read below.
  ScopedConnectionSettings settings(kUsesProxy, proxy.Address(), "*.lan", "");
  store.Put("/store/current.json", R"({"version":"1.0"})");

  std::optional<platform::SystemProxySettings> read = platform::CurrentUserProxySettings();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Proxy, proxy.Address());
  EXPECT_EQ(read->Bypass, "*.lan");
  EXPECT_FALSE(read->AutoDetect);

  // The callback holds this vector by reference, so it is declared before the client and outlives
  // it.
  std::vector<ProxyChoice> told;
  auto http = AssetSync::CreateHttpClient(
      2, {.CaPem = store.CaPem(), .OnProxy = [&](const ProxyChoice& choice) { told.push_back(choice); }});
  EXPECT_EQ(AssetSync::FetchTextAsync(*http, LocalhostBase(store) + "store/", "current.json", {}),
            R"({"version":"1.0"})");
  EXPECT_EQ(told, (std::vector<ProxyChoice>{{proxy.Address(), ProxySource::SystemSettings}}));
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // The store is reached through a tunnel, so the proxy sees the host and port but not the path of
  // the document.
  EXPECT_THAT(proxy.Requests()[0], testing::StartsWith("CONNECT localhost:"));
  ASSERT_EQ(store.Requests().size(), 1u);
  // Through a tunnel the store's peer is the proxy's outgoing socket. Matching ports prove that
  // the request didn't go straight to the store.
  EXPECT_EQ(store.Requests()[0].RemotePort, proxy.UpstreamPorts().at(0));
}

TEST(SystemProxy, AConfigurationScriptChoosesTheProxy) {
  WithoutEnvironmentProxies environment;
  test::StoreServer store;
  test::ForwardProxy proxy;
  // The proxy text is empty and only the script bit is set, so the address expected below has to
  // come from running the script.
  ScopedConnectionSettings settings(kUsesScript, "", "", proxy.ScriptUrl());
  store.Put("/store/current.json", R"({"version":"1.0"})");

  std::optional<platform::SystemProxySettings> read = platform::CurrentUserProxySettings();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->AutoConfigUrl, proxy.ScriptUrl());

  // The platform's own lookup, not the one the process shares: another test may have had a search
  // of the network fail, which the shared one remembers.
  auto finder = std::make_shared<ProxyFinder>(
      ProxyFinder::Sources{.Variables = [](const std::string&) { return std::optional<std::string>(); },
                           .Settings = &platform::CurrentUserProxySettings,
                           .Automatic = &platform::AutoConfiguredProxy});
  std::vector<ProxyChoice> told;
  auto http = AssetSync::CreateHttpClient(2, {.CaPem = store.CaPem(),
                                              .Proxies = finder,
                                              .OnProxy = [&](const ProxyChoice& choice) { told.push_back(choice); }});
  EXPECT_EQ(AssetSync::FetchTextAsync(*http, LocalhostBase(store) + "store/", "current.json", {}),
            R"({"version":"1.0"})");
  // The address alone would look the same for a fixed proxy; the source shows that the script
  // chose it.
  EXPECT_EQ(told, (std::vector<ProxyChoice>{{proxy.Address(), ProxySource::AutoConfig}}));
  ASSERT_EQ(store.Requests().size(), 1u);
  ASSERT_EQ(proxy.UpstreamPorts().size(), 1u);
  EXPECT_EQ(store.Requests()[0].RemotePort, proxy.UpstreamPorts()[0]);
}

}  // namespace
}  // namespace vellmar
