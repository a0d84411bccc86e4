/*
 * Sends real client requests through a local forward proxy to a local store and checks from both
 * ends which way they went. The proxy's outgoing ports are compared with the remote ports the
 * store saw, so a request that slipped past the proxy is noticed. The proxy comes either from
 * environment variables or from a finder fed with made-up system settings. The tests also check
 * what the OnProxy callback is told, and that a proxy asking for a login ends the request with its
 * 407.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "content/asset_sync.h"
#include "net/http_client.h"
#include "net/http_status_exception.h"
#include "support/forward_proxy.h"
#include "support/scoped_variable.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

constexpr const char* kProxiedPointer = R"({"version":"1.0"})";

/// The server's address by name: the name a proxy resolves for the client, which sends it as it is.
std::string NamedBase(const test::StoreServer& server) {
  std::string base = server.BaseUrl();
  std::size_t host = base.find("127.0.0.1");
  return base.replace(host, 9, "localhost");
}

/// Every request the store answered came over one of the proxy's connections.
void ExpectAllThroughProxy(const test::StoreServer& store, const test::ForwardProxy& proxy) {
  std::vector<int> upstream = proxy.UpstreamPorts();
  // Without this check an empty request list would let the loop pass without testing anything.
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_FALSE(store.Requests().empty());
  for (const auto& request : store.Requests()) {
    SCOPED_TRACE(request.Path);
    EXPECT_NE(std::find(upstream.begin(), upstream.end(), request.RemotePort), upstream.end())
        << "came straight from the client";
  }
}

/// A finder over settings of the test's own, with the environment out of the way.
std::shared_ptr<ProxyFinder> SystemFinder(platform::SystemProxySettings settings) {
  // Variables and Automatic answer with nothing, so neither the machine's environment nor a script
  // can decide before the given settings do. The settings are captured by value because the finder
  // outlives the argument.
  return std::make_shared<ProxyFinder>(
      ProxyFinder::Sources{.Variables = [](const std::string&) { return std::optional<std::string>(); },
                           .Settings = [settings] { return std::optional<platform::SystemProxySettings>(settings); },
                           .Automatic = [](const platform::SystemProxySettings&, const std::string&,
                                           std::chrono::milliseconds) { return std::optional<std::string>(); }});
}

TEST(HttpClientProxy, ASyncThroughTheEnvironmentsProxyGoesThroughIt) {
  test::StoreServer store;
  test::ForwardProxy proxy;
  test::TempDir dir;
  test::Files files;
  for (int i = 0; i < 6; ++i) files["data/f" + std::to_string(i) + ".bin"] = test::Content(5000 + i, i);
  test::PutStore(store, "/store/", "beta", "1.0.0", files);
  test::ScopedVariable https("https_proxy", "http://" + proxy.Address());
  // Both spellings are cleared, since a value on the machine running the test could exempt
  // localhost and send the requests straight to the store.
  test::ScopedVariable noProxy("no_proxy", std::nullopt);
  test::ScopedVariable noProxyUpper("NO_PROXY", std::nullopt);
  std::vector<std::string> log;
  SyncOptions options = test::FastOptions(store, "/store/", dir.Path(), log);
  // The options start out with the server's own address; the name replaces it so that the CONNECT
  // lines checked below carry "localhost".
  options.Url = NamedBase(store) + "store/";
  options.Channel = "beta";
  std::vector<ProxyChoice> told;
  options.ClientOptions.OnProxy = [&](const ProxyChoice& choice) { told.push_back(choice); };

  SyncResult result = AssetSync::RunAsync(options);

  EXPECT_EQ(result.Fetched, 6);
  ExpectAllThroughProxy(store, proxy);
  for (const std::string& line : proxy.Requests()) EXPECT_THAT(line, testing::StartsWith("CONNECT localhost:"));
  // One entry for the whole sync: the choice is reported once for the host, not once per request.
  EXPECT_EQ(told, (std::vector<ProxyChoice>{{"http://" + proxy.Address(), ProxySource::Environment}}));
}

TEST(HttpClientProxy, TheSystemSettingsProxyCarriesTheRequestsUnlessItsBypassListNamesTheHost) {
  const struct {
    // The host in these cases is "localhost", so "*.lan;10.*" does not match it, while "LOCALHOST"
    // does because case is ignored.
    const char* bypass;
    bool throughProxy;
  } cases[] = {
      {"", true},
      {"*.lan;10.*", true},
      {"*.lan;LOCALHOST", false},
      // A name without a dot, such as "localhost", is a local one.
      {"<local>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("bypass ") + c.bypass);
    test::StoreServer store;
    test::ForwardProxy proxy;
    store.Put("/store/current.json", kProxiedPointer);
    // The callback keeps a reference to this list, so it is declared before the client and
    // outlives it.
    std::vector<ProxyChoice> told;
    auto http = AssetSync::CreateHttpClient(
        4, {.CaPem = store.CaPem(),
            .Proxies =
                SystemFinder({.AutoDetect = false, .AutoConfigUrl = {}, .Proxy = proxy.Address(), .Bypass = c.bypass}),
            .OnProxy = [&](const ProxyChoice& choice) { told.push_back(choice); }});

    // Two fetches to the same host, while the list below still expects a single report.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(AssetSync::FetchTextAsync(*http, NamedBase(store) + "store/", "current.json", {}), kProxiedPointer);

    // A bypassed host gives an empty proxy, but the source remains the system settings, as it was
    // their list that decided.
    const ProxyChoice expected{c.throughProxy ? proxy.Address() : "", ProxySource::SystemSettings};
    EXPECT_EQ(told, std::vector<ProxyChoice>{expected});
    if (c.throughProxy) {
      ExpectAllThroughProxy(store, proxy);
    } else {
      EXPECT_TRUE(proxy.Requests().empty());
    }
  }
}

TEST(HttpClientProxy, AProxyThatAsksForAuthenticationFailsTheRequestWith407) {
  // The two schemes fail at different points: https is refused while the tunnel is being set up,
  // plain http when the request itself is forwarded. Both must end in the same error.
  for (test::Scheme scheme : {test::Scheme::Https, test::Scheme::Http}) {
    SCOPED_TRACE(scheme == test::Scheme::Https ? "https (tunnel)" : "http (forwarded)");
    test::StoreServer store({}, scheme);
    test::ForwardProxy proxy;
    proxy.RequireAuthentication();
    store.Put("/store/current.json", kProxiedPointer);
    auto http = AssetSync::CreateHttpClient(
        1,
        {.CaPem = store.CaPem(),
         .Proxies = SystemFinder({.AutoDetect = false, .AutoConfigUrl = {}, .Proxy = proxy.Address(), .Bypass = {}})});
    try {
      AssetSync::FetchTextOnce(*http, NamedBase(store) + "store/current.json", "current.json", {});
      FAIL() << "no error";
    } catch (const HttpStatusException& error) {
      EXPECT_EQ(error.Status(), 407);
      EXPECT_STREQ(error.what(), "GET current.json: HTTP 407 (o proxy pede autenticação, que o launcher não suporta)");
    }
    // One request at the proxy means the 407 was not answered with another attempt, and an empty
    // list at the store means nothing got past the proxy.
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(store.Requests().empty());
  }
}

}  // namespace
}  // namespace vellmar
