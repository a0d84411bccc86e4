/*
 * Drives the store's HTTP layer against the StoreServer each fixture owns, and checks both what
 * the caller gets and what the server saw. The fixture tests put a document on the server, often
 * add a fault for its path, fetch it, and then read the request log to count attempts or inspect
 * headers. Log and faults pile up within a test, so loops that reuse a path clear them between
 * cases. The tests without a fixture feed hand-made responses, errors and callbacks to the header
 * parsers and the retry rules, and need no server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "content/asset_sync.h"
#include "content/store_transport.h"
#include "support/error_message.h"
#include "support/store_fixture.h"
#include "support/store_server.h"

namespace vellmar {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::StoreServer;
using testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so the request log, the faults and the open
// connections of one test cannot reach another.
class TransportTest : public testing::Test {
 protected:
  StoreServer m_server;
  // Members are initialised in the order they are declared, so the server has to come first: its
  // CaPem() is what makes this client accept the test certificate. The 4 is the connection limit
  // that ConnectionsAreReusedWithinTheLimit counts against.
  std::shared_ptr<HttpClient> m_http = StoreTransport::CreateHttpClient(4, {m_server.CaPem()});
};

/// Collects a body.
struct BodySink : HttpResponseSink {
  HttpResponse Response;
  // Pieces are appended and nothing empties Body, so a sink used for a second request would hold
  // both bodies. The loops below make a new sink for each request.
  std::string Body;
  bool OnResponse(const HttpResponse& response) override {
    Response = response;
    return true;
  }
  bool OnBody(std::string_view piece) override {
    Body.append(piece);
    return true;
  }
};

TEST_F(TransportTest, GetAsksForNoCachingAndARangeOnlyWhenResuming) {
  m_server.Put("/f.bin", "0123456789");
  RateGate gate(0);
  struct Case {
    // An offset of 0 must look like no offset at all: neither sends a Range header. With 4 the
    // server is asked for "bytes=4-" and the ten digits shrink to the six from index 4 on.
    std::optional<std::int64_t> from;
    const char* range;
    const char* body;
  } cases[] = {{std::nullopt, "", "0123456789"}, {0, "", "0123456789"}, {4, "bytes=4-", "456789"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    // The cases ask for the same path, so without this the second one would find two requests and
    // fail the count below.
    m_server.ClearRequests();
    BodySink sink;
    StoreTransport::Get(*m_http, gate, m_server.BaseUrl() + "f.bin", c.from, {}, sink);
    EXPECT_EQ(sink.Body, c.body);
    auto requests = m_server.RequestsTo("/f.bin");
    // ASSERT rather than EXPECT, because the next lines index requests[0], which an empty list
    // does not have.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Range, c.range);
    EXPECT_EQ(requests[0].CacheControl, "no-store, no-cache");
    EXPECT_EQ(requests[0].AcceptEncoding, "");
  }
}

TEST_F(TransportTest, TextDocumentsAreDecoded) {
  m_server.Put("/store/current.json", R"({"version":"1.0"})");
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {
      {"plain", {}},
      {"gzip", {.Gzip = true}},
      {"byte-order mark", {.ByteOrderMark = true}},
      {"gzip and byte-order mark", {.Gzip = true, .ByteOrderMark = true}},
  };
  // Taken by value, since the loop fills in the fault's path before handing it to the server.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses one path, so the fault of the gzip case would otherwise still be registered
    // during the byte-order mark case.
    m_server.ClearFaults();
    c.fault.Path = "/store/current.json";
    m_server.AddFault(c.fault);
    EXPECT_EQ(StoreTransport::FetchTextAsync(*m_http, m_server.BaseUrl() + "store/", "current.json", {}),
              R"({"version":"1.0"})");
  }
  // Text fetches offer gzip, whereas Get above sends no Accept-Encoding.
  EXPECT_EQ(m_server.RequestsTo("/store/current.json").back().AcceptEncoding, "gzip");
}

TEST_F(TransportTest, MissingTextFailsAtOnceAndServerErrorsAreRetriedTwice) {
  std::string url = m_server.BaseUrl() + "store/";
  try {
    StoreTransport::FetchTextAsync(*m_http, url, "nope.json", {});
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::NotFound);
    EXPECT_EQ(std::string(error.what()), url + "nope.json: HTTP 404");
  }
  EXPECT_EQ(m_server.RequestsTo("/store/nope.json").size(), 1u);

  m_server.Put("/store/busy.json", "{}");
  // The fault stays in force for every attempt, so the first try and both retries get a 503 and
  // the last error reaches the caller.
  m_server.AddFault({.Path = "/store/busy.json", .Status = 503});
  auto start = std::chrono::steady_clock::now();
  try {
    StoreTransport::FetchTextAsync(*m_http, url, "busy.json", {});
    FAIL();
  } catch (const HttpStatusException& error) {
    // This message names the key alone, while the NotFound message above carries the whole URL.
    EXPECT_STREQ(error.what(), "GET busy.json: HTTP 503");
    EXPECT_EQ(error.Status(), 503);
  }
  EXPECT_EQ(m_server.RequestsTo("/store/busy.json").size(), 3u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 6s - 50ms);  // waits of 2 and 4 s
}

TEST_F(TransportTest, AMissingPointerOrSidecarMayBeForbiddenButAManifestMayNot) {
  // A store without list permission (S3) answers 403 for a file that is not there.
  const std::string url = m_server.BaseUrl() + "store/";
  struct Case {
    const char* key;
    // For the first three keys a 403 reads as absence: NotFound, with the URL in the message just
    // as for a 404. A manifest keeps the HttpStatus kind, so a refusal there is not mistaken for a
    // missing file.
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {"current.json", ErrorKind::NotFound, url + "current.json: HTTP 403"},
      {"channels/beta.json", ErrorKind::NotFound, url + "channels/beta.json: HTTP 403"},
      {"manifests/beta/1.0.json.sig", ErrorKind::NotFound, url + "manifests/beta/1.0.json.sig: HTTP 403"},
      {"manifests/beta/1.0.json", ErrorKind::HttpStatus, "GET manifests/beta/1.0.json: HTTP 403"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    m_server.AddFault({.Path = "/store/" + std::string(c.key), .Status = 403});
    EXPECT_EQ(test::ErrorMessage(c.kind, [&] { StoreTransport::FetchTextAsync(*m_http, url, c.key, {}); }), c.message);
    // None of the cases is retried, whichever kind it ends as. Each key has its own path, so
    // earlier cases add nothing to this count.
    EXPECT_EQ(m_server.RequestsTo("/store/" + std::string(c.key)).size(), 1u);
  }
}

TEST_F(TransportTest, TextDocumentsAreRefusedWhileTheyStreamPastTheirLimit) {
  // Manifests of at most 1 MiB here, so that the bodies stay small.
  auto http = StoreTransport::CreateHttpClient(4, {.CaPem = m_server.CaPem(), .MaxManifestBytes = 1 << 20});
  const std::string pointerLimit = "documento passa do limite de 64 KiB";
  const std::string manifestLimit = "documento passa do limite de 1 MiB";
  struct Case {
    const char* name;
    const char* key;
    // The bytes before any gzip. The limits count decoded bytes: 1 MiB of spaces packs to about 1
    // KiB, far below 64 KiB, yet it is refused as a pointer. The 64 MiB of zeros would likewise
    // slip under 1 MiB if the packed size were what counted.
    std::string body;
    Fault fault;
    std::string refusal;  ///< empty: accepted
  } cases[] = {
      {"a pointer of 64 KiB", "current.json", std::string(64 << 10, ' '), {}, ""},
      {"a pointer of 64 KiB and a byte", "current.json", std::string((64 << 10) + 1, ' '), {}, pointerLimit},
      {"an endless pointer", "channels/beta.json", "{}", {.Endless = true}, pointerLimit},
      {"a gzip pointer that inflates past the limit",
       "current.json",
       std::string(1 << 20, ' '),
       {.Gzip = true},
       pointerLimit},
      {"a manifest of the limit, gzip", "manifests/1.0.json", std::string(1 << 20, ' '), {.Gzip = true}, ""},
      {"a manifest announced beyond the limit",
       "manifests/1.0.json",
       std::string((1 << 20) + 1, ' '),
       {},
       manifestLimit},
      {"an endless manifest", "manifests/1.0.json", "{}", {.Endless = true}, manifestLimit},
      {"a gzip bomb as the manifest", "manifests/1.0.json", std::string(64 << 20, '\0'), {.Gzip = true}, manifestLimit},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/store/" + std::string(c.key);
    m_server.ClearFaults();
    // Several cases share current.json or manifests/1.0.json, and the count of one request must
    // cover the current case only.
    m_server.ClearRequests();
    m_server.Put(path, c.body);
    c.fault.Path = path;
    m_server.AddFault(c.fault);
    auto fetch = [&] { return StoreTransport::FetchTextAsync(*http, m_server.BaseUrl() + "store/", c.key, {}); };
    // A body of exactly the limit is accepted: 65536 bytes pass as a pointer, 65537 do not.
    if (c.refusal.empty()) {
      EXPECT_EQ(fetch().size(), c.body.size());
      continue;
    }
    EXPECT_EQ(test::ErrorMessage(ErrorKind::Format, [&] { fetch(); }), "GET " + std::string(c.key) + ": " + c.refusal);
    EXPECT_EQ(m_server.RequestsTo(path).size(), 1u);  // a document too large stays too large
  }
}

TEST_F(TransportTest, ConnectionsAreReusedWithinTheLimit) {
  m_server.Put("/small", "x");
  RateGate gate(0);
  {
    // The inner block ends the life of this vector, and destroying a jthread joins it. The log is
    // therefore read only after all eight threads are done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 25; ++i) {
          // One sink per request, local to the thread, so that no two threads append to the same
          // body.
          BodySink sink;
          StoreTransport::Get(*m_http, gate, m_server.BaseUrl() + "small", std::nullopt, {}, sink);
        }
      });
    }
  }
  std::set<int> connections;
  for (const auto& request : m_server.Requests()) connections.insert(request.Connection);
  // 8 threads with 25 requests each make 200. The set holds the distinct connection numbers, so
  // its size tells how many connections carried them.
  EXPECT_EQ(m_server.Requests().size(), 200u);
  EXPECT_LE(connections.size(), 4u);
}

TEST_F(TransportTest, EachConnectionIsMadeOnce) {
  // The racing connect hands the socket that won to the client as it is: a second handshake to the
  // same address would cost every new connection a round trip.
  m_server.Put("/small", "x");
  RateGate gate(0);
  auto single = StoreTransport::CreateHttpClient(1, {m_server.CaPem()});
  for (int i = 0; i < 3; ++i) {
    BodySink sink;
    StoreTransport::Get(*single, gate, m_server.BaseUrl() + "small", std::nullopt, {}, sink);
    EXPECT_EQ(sink.Body, "x");
  }
  // Counted where the server accepts, so a socket opened for the race and then dropped without a
  // request would show up here, though not in the request log.
  EXPECT_EQ(m_server.AcceptedConnections(), 1);
}

TEST_F(TransportTest, CertificatesAreVerified) {
  // Created without the server's CA certificate, so the chain ends in an authority this client
  // does not know.
  auto untrusting = StoreTransport::CreateHttpClient(1);
  m_server.Put("/x", "x");
  BodySink sink;
  RateGate gate(0);
  try {
    StoreTransport::Get(*untrusting, gate, m_server.BaseUrl() + "x", std::nullopt, {}, sink);
    // FAIL() returns from the test, so the check of the kind below runs only for an error that was
    // thrown.
    FAIL() << "an unknown authority was trusted";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::HttpRequest);
  }
  // The kind a failed handshake gets is one that counts as retriable, like other connection
  // trouble.
  EXPECT_TRUE(StoreTransport::Retriable(Error(ErrorKind::HttpRequest, "x")));
}

TEST_F(TransportTest, AddressesWithoutASchemeAreRefusedAsMalformed) {
  m_server.Put("/store/channels/beta.json", "{}");
  std::string bare = m_server.BaseUrl().substr(m_server.BaseUrl().find("//") + 2);  // host:port/
  EXPECT_THAT(test::ErrorMessage(ErrorKind::Format,
                                 [&] { AssetSync::FetchChannelManifestAsync(*m_http, bare + "store/", "beta", {}); }),
              HasSubstr(bare + "store/"));
  BodySink sink;
  EXPECT_FALSE(test::ErrorMessage(ErrorKind::Format, [&] { m_http->Send({bare + "store/x", {}}, sink, {}); }).empty());
  // Both calls must give up before a request goes out; the document put above exists, so a guessed
  // scheme could have found it.
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST(RetryAfterOf, ReadsSecondsAndDatesForThrottlingStatusesOnly) {
  // A fixed clock makes the date cases exact: 22:13:50 is 30 s ahead, while 22:00:00 has passed
  // and gives 0 s, not a negative wait.
  auto now = std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
  struct Case {
    int status;
    const char* header;
    // No value means the server gave no usable instruction, which differs from 0 s, an instruction
    // to go on at once. Waits are capped at 60 s, so "120" gives 60 s, and so does a number too
    // long for 64 bits. A 500 gives no value even with a valid header.
    std::optional<std::chrono::milliseconds> wait;
  } cases[] = {
      {503, "120", 60s},
      {429, "5", 5s},
      {503, "0", 0s},
      {500, "10", std::nullopt},
      {503, nullptr, std::nullopt},
      {503, "soon", std::nullopt},
      {503, "Tue, 14 Nov 2023 22:13:50 GMT", 30s},
      {429, "Tue, 14 Nov 2023 22:00:00 GMT", 0s},
      {503, "99999999999999999999", 60s},
      // Dates centuries ahead do not fit the clock's nanoseconds.
      {503, "Mon, 01 Jan 4030 00:00:00 GMT", 60s},
      {503, "Wed, 01 Jan 3000 00:00:00 GMT", 60s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "none");
    HttpResponse response{c.status, {}};
    if (c.header) response.Headers.emplace_back("retry-after", c.header);
    EXPECT_EQ(StoreTransport::RetryAfterOf(response, now), c.wait);
  }
}

TEST(ContentRange, ReadsTheStartAndTheBoundsOfByteRangesOnly) {
  using Bounds = std::pair<std::int64_t, std::int64_t>;
  struct Case {
    const char* header;
    // Read on its own, so a start can be known where the bounds are not: "bytes 9-5/10" still
    // starts at 9, though its end lies before its start.
    std::optional<std::int64_t> start;
    // The end is exclusive, one past the last byte in the header: 0-99 becomes {0, 100} and 7-7
    // becomes {7, 8}. That is why 9223372036854775807 as the last byte gives no bounds: adding one
    // would overflow the 64-bit integer.
    std::optional<Bounds> bounds;
  } cases[] = {
      {"bytes 0-99/1000", 0, Bounds{0, 100}},
      {"  bytes 500-999/1000 ", 500, Bounds{500, 1000}},
      {"bytes 7-7/*", 7, Bounds{7, 8}},
      {"bytes 10-", 10, std::nullopt},
      {"bytes 9-5/10", 9, std::nullopt},
      {"bytes -5/10", std::nullopt, std::nullopt},
      {"bytes 1x-5/10", std::nullopt, std::nullopt},
      {"bytes 5-1x/10", 5, std::nullopt},
      {"items 0-9/10", std::nullopt, std::nullopt},
      {"bytes 99999999999999999999-1/2", std::nullopt, std::nullopt},
      {"bytes 0-9223372036854775807/*", 0, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "none");
    HttpResponse response{206, {}};
    if (c.header) response.Headers.emplace_back("content-range", c.header);
    EXPECT_EQ(StoreTransport::ContentRangeStart(response), c.start);
    EXPECT_EQ(StoreTransport::ContentRangeBounds(response), c.bounds);
  }
}

TEST(Retriable, FollowsTheErrorKind) {
  struct Case {
    // Held as an exception_ptr so that each error keeps its own type. Copied into a plain Error,
    // an HttpStatusException would lose the status that separates 429 and 500 from 403.
    std::exception_ptr error;
    bool retriable;
  } cases[] = {
      {std::make_exception_ptr(Error(ErrorKind::NotFound, "x")), false},
      {std::make_exception_ptr(HttpStatusException("k", 500)), true},
      {std::make_exception_ptr(HttpStatusException("k", 429)), true},
      {std::make_exception_ptr(HttpStatusException("k", 403)), false},
      {std::make_exception_ptr(CancelledError()), true},
      {std::make_exception_ptr(Error(ErrorKind::Io, "x")), true},
      {std::make_exception_ptr(Error(ErrorKind::Format, "x")), false},
      {std::make_exception_ptr(Error(ErrorKind::InvalidData, "x")), false},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      SCOPED_TRACE(ErrorText(error));
      EXPECT_EQ(StoreTransport::Retriable(error), c.retriable);
    }
  }
}

TEST(WithRetry, RunsRetriesPlusOneTimesWithDoublingWaits) {
  int calls = 0;
  // No retries still means one call, whose value is handed back.
  EXPECT_EQ(StoreTransport::WithRetry([&] { return ++calls; }, 0, 1000, nullptr, {}), 1);

  std::vector<int> retries;
  calls = 0;
  EXPECT_THROW(
      StoreTransport::WithRetry([&]() -> int { throw Error(ErrorKind::Io, "try " + std::to_string(++calls)); }, 2, 1,
                                [&](const std::exception&, std::int32_t n) { retries.push_back(n); }, {}),
      Error);
  EXPECT_EQ(calls, 3);
  // The callback hears of the retries, numbered from 1, and not of the third failure, which is
  // thrown to the caller.
  EXPECT_EQ(retries, (std::vector<int>{1, 2}));

  Error plain(ErrorKind::Io, "x");
  for (int attempt = 0; attempt < 6; ++attempt) {
    // The wait doubles from its base: 1000 ms for attempt 0, 2000 for 1, up to 32000 for 5.
    EXPECT_EQ(StoreTransport::RetryWait(plain, 1000, attempt), std::chrono::milliseconds(1000 << attempt));
  }
  // A wait carried by the error itself replaces the doubling, which would give 8 s for attempt 3.
  EXPECT_EQ(StoreTransport::RetryWait(HttpStatusException("k", 503, 7s), 1000, 3), 7s);

  // A disk that is full, read-only or forbidden does not heal by waiting.
  calls = 0;
  EXPECT_THROW(StoreTransport::WithRetry(
                   [&]() -> int {
                     ++calls;
                     throw Error(ErrorKind::LocalDisk, "x");
                   },
                   5, 1, nullptr, {}),
               Error);
  EXPECT_EQ(calls, 1);

  std::stop_source cancel;
  // Stopped before the call: the operation still runs once, but its failure is not followed by any
  // of the five retries.
  cancel.request_stop();
  calls = 0;
  EXPECT_THROW(StoreTransport::WithRetry(
                   [&]() -> int {
                     ++calls;
                     throw Error(ErrorKind::Io, "x");
                   },
                   5, 1, nullptr, cancel.get_token()),
               Error);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vellmar
