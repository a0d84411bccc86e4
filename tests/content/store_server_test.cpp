/*
 * Exercises the test support's StoreServer over real loopback connections with a cpp-httplib
 * client, so that other tests can rely on its answers. Content comes from a folder on disk or from
 * Put, and each reply may be altered by faults added beforehand. The fixture gives each test its
 * own server and one kept-alive client that trusts only that server's authority. Other tests cover
 * shutdown during open transfers and the log of received requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>

#include <future>
#include <memory>
#include <thread>

#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar::test {
namespace {

using testing::HasSubstr;

// Each digit equals its own offset, so a body shows at once which bytes were sent.
constexpr const char* kDigits = "0123456789";

// Builds a certificate store holding the single certificate in `pem`. The caller owns the result;
// set_ca_cert_store takes that ownership over.
X509_STORE* StoreOf(const std::string& pem) {
  // The BIO reads the string's own memory without copying it, so `pem` must outlive it.
  BIO* memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
  BIO_free(memory);
  X509_STORE* store = X509_STORE_new();
  // The store takes its own reference, so the local one is released below without destroying the
  // certificate.
  X509_STORE_add_cert(store, certificate);
  X509_free(certificate);
  return store;
}

/// A plain cpp-httplib client of `server` that trusts the server's authority and nothing else.
std::unique_ptr<httplib::Client> ClientOf(const StoreServer& server) {
  std::string url = server.BaseUrl();
  // BaseUrl ends in a slash, while the client expects only scheme, host and port.
  auto client = std::make_unique<httplib::Client>(url.substr(0, url.size() - 1));
  // A plain HTTP server has an empty CaPem, so there is no certificate to load.
  if (!server.CaPem().empty()) client->set_ca_cert_store(StoreOf(server.CaPem()));
  client->enable_server_certificate_verification(true);
  client->set_keep_alive(true);
  // Keeps bodies as they were sent; the gzip test switches decoding back on.
  client->set_decompress(false);
  return client;
}

// Members are built in order: the server needs the folder's path, and the client needs the
// server's address and authority. They are destroyed in reverse, so the client closes its
// connection before the server goes away.
class StoreServerTest : public testing::Test {
 protected:
  StoreServerTest() {
    WriteFile(m_root / "data" / "digits.bin", kDigits);
    m_server.Put("/memory/text", "in memory");
  }

  httplib::Result Get(const std::string& path, const std::string& range = "") {
    httplib::Headers headers;
    // An empty range sends no Range header at all, rather than an empty one.
    if (!range.empty()) headers.emplace("Range", range);
    return m_client->Get(path, headers);
  }

  TempDir m_root;
  StoreServer m_server{m_root.Path()};
  std::unique_ptr<httplib::Client> m_client = ClientOf(m_server);
};

TEST_F(StoreServerTest, ServesFilesAndMemoryWithSingleRanges) {
  struct Case {
    const char* path;
    const char* range;
    int status;
    std::string body;
    const char* contentRange;
  };
  // "in memory" has 9 bytes, so a range from 3 ends at 8. "/data/../data/digits.bin" would lead
  // back to an existing file and is still answered with 404, as is the percent-encoded form of
  // "..".
  const Case cases[] = {
      {"/data/digits.bin", "", 200, kDigits, ""},
      {"/data/digits.bin", "bytes=3-", 206, "3456789", "bytes 3-9/10"},
      {"/data/digits.bin", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"/data/digits.bin", "bytes=-2", 206, "89", "bytes 8-9/10"},
      {"/data/digits.bin", "bytes=10-", 416, "", "bytes */10"},
      {"/data/digits.bin", "bytes=0-1,4-5", 200, kDigits, ""},
      {"/memory/text", "bytes=3-", 206, "memory", "bytes 3-8/9"},
      {"/data/missing.bin", "", 404, "not found\n", ""},
      {"/data/../data/digits.bin", "", 404, "not found\n", ""},
      {"/%2e%2e/etc/passwd", "", 404, "not found\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range);
    httplib::Result result = Get(c.path, c.range);
    // A failed transfer carries no response, so this must stop the test before `result` is
    // dereferenced.
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
    // get_header_value gives an empty string for an absent header, which is what the empty entries
    // in the table check.
    EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
  }
}

TEST_F(StoreServerTest, AnswersHeadWithTheLengthAndNoBody) {
  httplib::Result result = m_client->Head("/data/digits.bin");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Length"), "10");
  EXPECT_EQ(result->body, "");
  // An empty body must still be announced with a length of 0.
  m_server.Put("/empty", "");
  result = Get("/empty");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Length"), "0");
}

TEST_F(StoreServerTest, CertificateIsTrustedOnlyThroughTheServersAuthority) {
  // This client has no store set, so it does not know the server's own authority and the handshake
  // fails.
  httplib::Client stranger(m_server.BaseUrl().substr(0, m_server.BaseUrl().size() - 1));
  stranger.enable_server_certificate_verification(true);
  httplib::Result refused = stranger.Get("/memory/text");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

  StoreServer other;
  // Each server has its own authority, so the other one's certificate does not vouch for this
  // server. The client has not connected in this test yet, so no earlier handshake can be reused.
  m_client->set_ca_cert_store(StoreOf(other.CaPem()));
  EXPECT_FALSE(m_client->Get("/memory/text"));
}

TEST(StoreServerHttp, ServesPlainHttpAndRefusesOnTheRefusedPort) {
  StoreServer server({}, Scheme::Http);
  server.Put("/a", "plain");
  EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_EQ(server.CaPem(), "");
  httplib::Result result = ClientOf(server)->Get("/a");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "plain");

  httplib::Client refused("127.0.0.1", server.RefusedPort());
  // Bounds the wait on systems that do not report a refused port at once.
  refused.set_connection_timeout(std::chrono::seconds(2));
  httplib::Result failure = refused.Get("/a");
  EXPECT_FALSE(failure);
  EXPECT_EQ(failure.error(), httplib::Error::Connection);
}

TEST_F(StoreServerTest, FaultsChangeTheAnswer) {
  struct Case {
    const char* name;
    Fault fault;
    const char* range;
    bool transferFails;
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const std::string path = "/data/digits.bin";
  // FlipBytes inverts the leading bytes: '0' is 0x30 and becomes 0xCF, '1' is 0x31 and becomes
  // 0xCE. That literal is split because the digits after it would otherwise be read as part of the
  // hex escape. ExtraBytes adds '#' and raises Content-Length from 10 to 13, but leaves
  // Content-Range as it was. "range elsewhere" asks for byte 5 and gets a consistent answer from
  // byte 0.
  const Case cases[] = {
      {"503", {.Path = path, .Status = 503, .RetryAfter = "7"}, "", false, 503, "fault 503\n", {{"Retry-After", "7"}}},
      {"429",
       {.Path = path, .Status = 429, .RetryAfter = "120"},
       "",
       false,
       429,
       "fault 429\n",
       {{"Retry-After", "120"}}},
      {"500", {.Path = path, .Status = 500}, "", false, 500, "fault 500\n", {{"Retry-After", ""}}},
      {"416", {.Path = path, .Status = 416}, "bytes=2-", false, 416, "fault 416\n", {{"Content-Range", "bytes */10"}}},
      {"reset", {.Path = path, .ResetAfter = 4}, "", true, 0, "", {}},
      {"wrong bytes",
       {.Path = path, .FlipBytes = 2},
       "",
       false,
       200,
       "\xCF\xCE"
       "23456789",
       {}},
      {"extra", {.Path = path, .ExtraBytes = 3}, "", false, 200, "0123456789###", {{"Content-Length", "13"}}},
      {"extra chunked",
       {.Path = path, .ExtraBytes = 2, .Chunked = true},
       "bytes=8-",
       false,
       206,
       "89##",
       {{"Transfer-Encoding", "chunked"}, {"Content-Range", "bytes 8-9/10"}}},
      {"ignored range", {.Path = path, .IgnoreRange = true}, "bytes=5-", false, 200, kDigits, {{"Content-Range", ""}}},
      {"range elsewhere",
       {.Path = path, .RangeFrom = 0},
       "bytes=5-",
       false,
       206,
       kDigits,
       {{"Content-Range", "bytes 0-9/10"}}},
      {"timed stall",
       {.Path = path, .StallAfter = 3, .StallFor = std::chrono::milliseconds(50)},
       "",
       false,
       200,
       kDigits,
       {}},
      {"bom",
       {.Path = "/memory/", .Match = PathMatch::Prefix, .ByteOrderMark = true},
       "",
       false,
       200,
       "\xEF\xBB\xBFin memory",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults are tried in the order they were added, so one still in force from an earlier case
    // could answer in place of this one.
    m_server.ClearFaults();
    m_server.AddFault(c.fault);
    // The prefix fault's Path is no file in itself, so that case asks for a path below it.
    const char* target = c.fault.Path == path ? path.c_str() : "/memory/text";
    httplib::Result result = Get(target, c.range);
    if (c.transferFails) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(result->get_header_value(name), value) << name;
  }
}

TEST_F(StoreServerTest, GzipFaultSendsAnEncodedBody) {
  m_server.AddFault({.Path = "/memory/text", .Gzip = true});
  // With decoding on, the client hands out the original text but keeps the Content-Encoding
  // header, so both can be checked.
  m_client->set_decompress(true);
  httplib::Result result = Get("/memory/text");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(result->body, "in memory");
}

TEST_F(StoreServerTest, FaultsApplyTheGivenNumberOfTimesInOrder) {
  m_server.AddFault({.Path = "/data/", .Match = PathMatch::Prefix, .Times = 2, .Status = 503});
  m_server.AddFault({.Path = "/data/digits.bin", .Times = 1, .Status = 500});
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) statuses.push_back(Get("/data/digits.bin")->status);
  // The older prefix fault wins twice although the second one names the exact path; that one then
  // applies once, and afterwards the file is served normally.
  EXPECT_THAT(statuses, testing::ElementsAre(503, 503, 500, 200, 200));
  EXPECT_EQ(Get("/memory/text")->status, 200);
}

TEST_F(StoreServerTest, EndlessBodyKeepsSendingUntilTheClientStops) {
  m_server.AddFault({.Path = "/data/digits.bin", .Endless = true});
  std::size_t received = 0;
  httplib::Result result = m_client->Get("/data/digits.bin", [&](const char*, std::size_t length) {
    received += length;
    // Returning false cancels the transfer, which is the only way this body ends; the result then
    // counts as failed.
    return received < 1'000'000;
  });
  EXPECT_FALSE(result);
  EXPECT_GE(received, 1'000'000u);
}

TEST(StoreServerStop, EndsStalledAnswersAndIdleConnections) {
  auto server = std::make_unique<StoreServer>();
  server->Put("/big", std::string(100'000, 'b'));
  // With no StallFor the answer hangs after 70000 of its 100000 bytes until the server stops.
  server->AddFault({.Path = "/big", .StallAfter = 70'000});
  auto idle = ClientOf(*server);
  // A 404 is a completed exchange, so the connection stays open and idle while the server is
  // stopped.
  ASSERT_TRUE(idle->Get("/missing"));

  std::promise<void> stalled;
  // The async policy matters: a deferred task would start only at get(), and the wait below would
  // never end.
  auto transfer = std::async(std::launch::async, [&] {
    std::size_t received = 0;
    bool signalled = false;
    auto result = ClientOf(*server)->Get("/big", [&](const char*, std::size_t length) {
      received += length;
      // Setting a promise twice throws, and further pieces could still arrive, hence the flag.
      if (received >= 70'000 && !signalled) {
        signalled = true;
        stalled.set_value();
      }
      // The client never gives up by itself, so the failed result must come from the server's
      // stop.
      return true;
    });
    return std::make_pair(static_cast<bool>(result), received);
  });
  // Stop has to hit a transfer that is already stalled, not one still on its way.
  stalled.get_future().wait();
  server->Stop();
  auto [completed, received] = transfer.get();
  EXPECT_FALSE(completed);
  EXPECT_EQ(received, 70'000u);
  // Destroying a server that was already stopped must work as well.
  server.reset();
}

TEST_F(StoreServerTest, RecordsEveryRequestWithItsHeadersAndConnection) {
  // Two Cache-Control headers are sent on purpose: the record joins repeated values with a comma
  // and a space, and Header finds them whatever the case of the name.
  ASSERT_TRUE(m_client->Get("/data/digits.bin", {{"Range", "bytes=4-"},
                                                 {"Cache-Control", "no-store"},
                                                 {"Cache-Control", "no-cache"},
                                                 {"Accept-Encoding", "gzip"}}));
  ASSERT_TRUE(m_client->Head("/memory/text"));
  // Uses a new client, so this request arrives over a second connection.
  ASSERT_TRUE(ClientOf(m_server)->Get("/nothing"));

  std::vector<RequestRecord> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Path, "/data/digits.bin");
  EXPECT_EQ(requests[0].Range, "bytes=4-");
  EXPECT_EQ(requests[0].CacheControl, "no-store, no-cache");
  EXPECT_EQ(requests[0].AcceptEncoding, "gzip");
  EXPECT_EQ(requests[0].Header("cache-control"), "no-store, no-cache");
  EXPECT_EQ(requests[0].Status, 206);
  EXPECT_EQ(requests[1].Method, "HEAD");
  EXPECT_EQ(requests[1].Range, "");
  EXPECT_EQ(requests[2].Status, 404);
  // Equal times are allowed, as two requests may fall into the same clock tick.
  EXPECT_LE(requests[0].Arrival, requests[1].Arrival);
  EXPECT_LE(requests[1].Arrival, requests[2].Arrival);
  // The kept-alive client reuses its connection; a second client opens another.
  EXPECT_EQ(requests[0].Connection, 1);
  EXPECT_EQ(requests[1].Connection, 1);
  // The same remote port confirms that both requests came over one TCP connection.
  EXPECT_EQ(requests[1].RemotePort, requests[0].RemotePort);
  EXPECT_EQ(requests[2].Connection, 2);

  EXPECT_EQ(m_server.RequestsTo("/memory/text").size(), 1u);
  m_server.ClearRequests();
  EXPECT_TRUE(m_server.Requests().empty());
}

}  // namespace
}  // namespace vellmar::test
