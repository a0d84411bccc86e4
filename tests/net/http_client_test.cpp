/*
 * Checks two promises of the HTTP client against local servers: how it follows redirects and which
 * user agent it sends. Redirects may lead to another https host or from http up to https, but a
 * step from https down to http ends in an error before the plain server is contacted. For the user
 * agent, one client is shared by a sync, a news fetch and a file download, and the server's record
 * of the requests is then checked one by one.
 */
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/asset_sync.h"
#include "net/http_status_exception.h"
#include "support/full_regex.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "texts/launcher_news.h"
#include "update/file_downloader.h"

namespace vellmar {
namespace {

using test::Scheme;
using test::StoreServer;
using testing::HasSubstr;

constexpr const char* kPointer = R"({"version":"1.0"})";

TEST(HttpClientRedirects, AnHttpsRequestNeverGoesOnInTheClear) {
  StoreServer store;
  StoreServer mirror;
  StoreServer plain({}, Scheme::Http);
  plain.Put("/store/current.json", kPointer);
  mirror.Put("/store/current.json", kPointer);
  // Each server has its own certificate, so the client is given both; otherwise the redirect to
  // the mirror would fail on trust, not on the rule under test.
  auto http = AssetSync::CreateHttpClient(4, {.CaPem = store.CaPem() + mirror.CaPem()});
  const std::string base = store.BaseUrl() + "store/";

  // Another https host (a CDN, a mirror) is followed.
  store.AddFault(
      {.Path = "/store/current.json", .Times = 1, .Status = 302, .Location = mirror.BaseUrl() + "store/current.json"});
  EXPECT_EQ(AssetSync::FetchTextAsync(*http, base, "current.json", {}), kPointer);

  // Plain http is refused before any request goes there, and not tried again.
  const std::string target = plain.BaseUrl() + "store/current.json";
  // This redirect has no .Times = 1 as the one above has, so a repeated attempt would meet it
  // again and show in the count at the end.
  store.AddFault({.Path = "/store/current.json", .Status = 301, .Location = target});
  try {
    AssetSync::FetchTextAsync(*http, base, "current.json", {});
    FAIL() << "followed to http";
  } catch (const HttpStatusException& error) {
    // The error carries the status of the redirect that was refused, as the target never gave one.
    EXPECT_EQ(error.Status(), 301);
    EXPECT_EQ(std::string(error.what()),
              "redirecionamento de https para http recusado: " + base + "current.json -> " + target);
  }
  EXPECT_TRUE(plain.Requests().empty());
  // One request for each of the two fetches: the refused redirect was not retried.
  EXPECT_EQ(store.RequestsTo("/store/current.json").size(), 2u);
}

TEST(HttpClientRedirects, AnHttpRequestMayMoveToHttps) {
  StoreServer store({}, Scheme::Http);
  StoreServer secure;
  secure.Put("/store/current.json", kPointer);
  auto http = AssetSync::CreateHttpClient(1, {.CaPem = secure.CaPem()});
  store.AddFault({.Path = "/store/current.json", .Status = 308, .Location = secure.BaseUrl() + "store/current.json"});
  EXPECT_EQ(AssetSync::FetchTextAsync(*http, store.BaseUrl() + "store/", "current.json", {}), kPointer);
}

TEST(HttpClientUserAgent, EveryRequestOfTheClientCarriesIt) {
  const std::string agent = LauncherUserAgent("1.0.1");
  EXPECT_THAT(agent, test::MatchesFully(R"(Vellmar-Launcher/1\.0\.1 \((Linux|Windows); (x86_64|x86|arm64)\))"));

  StoreServer server;
  test::PutStore(server, "/store/", "live", "1.0", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
  server.Put("/api/common/home/last-news", "[]");
  server.Put("/launcher/releases.win.json", "{}");
  auto http = AssetSync::CreateHttpClient(4, {.CaPem = server.CaPem(), .UserAgent = agent});

  // A new install: the warm-up, the pointer, the manifest and the objects.
  test::TempDir dir;
  std::vector<std::string> log;
  // The folder "game" does not exist yet, which makes this a new install and brings the warm-up
  // requests into the check.
  SyncOptions options = test::FastOptions(server, "/store/", dir / "game", log);
  // The sync uses this client instead of one of its own, so the agent set above applies to its
  // requests too.
  options.Http = http;
  options.Channel = "live";
  options.Concurrency = 4;
  AssetSync::RunAsync(options);
  LauncherNews::FetchAsync(*http, server.BaseUrl() + "api/common", "https://site.example", "por", {});
  FileDownloader(http).DownloadString(server.BaseUrl() + "launcher/releases.win.json", {}, 1);

  std::vector<test::RequestRecord> requests = server.Requests();
  EXPECT_GE(server.RequestsTo("/store/channels/live.json").size(), 2u);  // warmed up, then fetched
  // The 5 are the manifest, the two objects, the news and the release list. The pointer's requests
  // are taken from the server's count, because how many warm-ups arrive is not fixed.
  EXPECT_EQ(requests.size(), server.RequestsTo("/store/channels/live.json").size() + 5);
  for (const auto& request : requests) EXPECT_EQ(request.UserAgent, agent) << request.Path;
}

}  // namespace
}  // namespace vellmar
