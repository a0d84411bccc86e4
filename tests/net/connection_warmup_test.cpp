/*
 * Runs connection warm-ups against a local store server and counts what reaches it. A warm-up
 * sends the same request several times at once, so that each copy opens a connection which the
 * client's pool then keeps for later requests. The tests follow that path from the warm-up's start
 * through Wait, or through destruction without it, and check the server's counts of requests and
 * accepted connections. The last test covers the decision before it: whether a folder, channel,
 * client and download count call for a warm-up, and of how many requests.
 */
#include "net/connection_warmup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "content/asset_sync.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using test::Fault;
using test::StoreServer;

struct BodySink : HttpResponseSink {
  std::string Body;
  bool OnResponse(const HttpResponse&) override { return true; }
  bool OnBody(std::string_view piece) override {
    Body.append(piece);
    return true;
  }
};

// The order of the members matters: m_http is built from m_server's certificate, so the server
// must come first, and it is destroyed last, after the client that talks to it. The gate of rate 0
// makes nobody wait.
class ConnectionWarmupTest : public testing::Test {
 protected:
  StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  std::shared_ptr<RateGate> m_unpaced = std::make_shared<RateGate>(0);
};

TEST_F(ConnectionWarmupTest, WarmedConnectionsServeTheRequestsThatFollow) {
  m_server.Put("/store/channels/live.json", R"({"version":"1"})");
  m_server.Put("/x", "x");
  ConnectionWarmup warmup(*m_http, m_unpaced, m_server.BaseUrl() + "store/channels/live.json", 3);
  // Waiting first matters for both counts below and for the requests after them, which can reuse a
  // connection only once its warm-up request has finished with it.
  warmup.Wait();
  EXPECT_EQ(m_server.RequestsTo("/store/channels/live.json").size(), 3u);
  // Exactly 3 shows that the warm-up requests overlapped: had one followed another, it could have
  // reused the first connection.
  EXPECT_EQ(m_server.AcceptedConnections(), 3);

  // Three requests at once (each answer waits a little, so that they overlap) find the three
  // connections in the pool and open none.
  m_server.AddFault({.Path = "/x", .StallAfter = 0, .StallFor = std::chrono::milliseconds(200)});
  {
    // The jthreads join at the end of this block, so the count after it sees all three requests
    // finished.
    std::vector<std::jthread> requests;
    for (int i = 0; i < 3; ++i) {
      requests.emplace_back([&] {
        BodySink sink;
        m_http->Send(HttpRequest{.Url = m_server.BaseUrl() + "x", .Headers = {}}, sink, {});
        EXPECT_EQ(sink.Body, "x");
      });
    }
  }
  EXPECT_EQ(m_server.AcceptedConnections(), 3);
}

TEST_F(ConnectionWarmupTest, FailuresAreQuietAndAStopEndsWhatStillWaits) {
  // Nothing listens here: the warm-up ends without a word.
  ConnectionWarmup refused(*m_http, m_unpaced, "https://127.0.0.1:" + std::to_string(m_server.RefusedPort()) + "/x", 2);
  // Both requests are refused, yet Wait returns normally; an exception here would fail the test.
  refused.Wait();
  // Answers that never come: leaving the scope stops the requests instead of waiting for them.
  m_server.AddFault({.Path = "/stalled", .StallAfter = 0});
  { ConnectionWarmup stalled(*m_http, m_unpaced, m_server.BaseUrl() + "stalled", 2); }
  SUCCEED();
}

TEST_F(ConnectionWarmupTest, EveryRequestTakesASlotOfTheGate) {
  // A clock that stands still: each start the gate hands out moves the next one a further 1 ms
  // ahead, so the gate's next slot tells how many requests it paced.
  const auto start = std::chrono::steady_clock::now();
  auto gate = std::make_shared<RateGate>(1000, [start] { return start; });
  m_server.Put("/store/channels/live.json", R"({"version":"1"})");
  ConnectionWarmup warmup(*m_http, gate, m_server.BaseUrl() + "store/channels/live.json", 3);
  warmup.Wait();
  EXPECT_EQ(m_server.RequestsTo("/store/channels/live.json").size(), 3u);
  // At 1000 starts per second the slots lie 1 ms apart. Three requests take 0, 1 and 2 ms, so the
  // fourth reservation is told to wait 3 ms.
  EXPECT_NEAR(gate->Reserve().count(), 3.0, 0.01);
}

TEST(AssetSyncWarmUp, OnlyANewInstallIsWarmedUp) {
  StoreServer server;
  server.Put("/store/channels/live.json", R"({"version":"1"})");
  auto http = AssetSync::CreateHttpClient(4, {server.CaPem()});
  auto single = AssetSync::CreateHttpClient(1, {server.CaPem()});
  test::TempDir root;
  std::filesystem::create_directories(root / "empty");
  std::filesystem::create_directories(root / "installed");
  std::ofstream(root / "installed" / "game.pck") << "x";
  std::ofstream(root / "afile") << "x";

  struct Case {
    const char* name;
    HttpClient& client;
    std::string channel;
    std::filesystem::path dir;
    std::int32_t downloads;
    // The expected number is one less than the smaller of the client's connections and the
    // downloads: 4 and 8 give 3, 4 and 3 give 2, and a 1 on either side gives none.
    std::size_t warmed;  ///< warm-up requests; 0: none
  };
  const Case cases[] = {
      {"a missing folder", *http, "live", root / "missing", 8, 3},
      {"an empty folder", *http, "live", root / "empty", 8, 3},
      {"fewer downloads than connections", *http, "live", root / "empty", 3, 2},
      {"a folder with files", *http, "live", root / "installed", 8, 0},
      {"a file instead of a folder", *http, "live", root / "afile", 8, 0},
      {"a client of one connection", *single, "live", root / "missing", 8, 0},
      {"a single download", *http, "live", root / "missing", 1, 0},
      {"an invalid channel", *http, "../live", root / "missing", 8, 0},
  };
  for (const Case& c : cases) {
    // The server is shared by the cases, so requests left from the one before would be counted
    // again.
    server.ClearRequests();
    std::unique_ptr<ConnectionWarmup> warmup = AssetSync::WarmUp(
        c.client, std::make_shared<RateGate>(0), server.BaseUrl() + "store/", c.channel, c.dir, c.downloads);
    EXPECT_EQ(warmup != nullptr, c.warmed > 0) << c.name;
    // A null result is the expected answer for the cases with 0, and the check above does not end
    // the test, so this keeps the wait below off a null pointer.
    if (!warmup) continue;
    warmup->Wait();
    EXPECT_EQ(server.RequestsTo("/store/channels/live.json").size(), c.warmed) << c.name;
  }
}

}  // namespace
}  // namespace vellmar
