#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/byte_rate_limiter.h"
#include "net/proxy_finder.h"

namespace vellmar {

/// A success (2xx): the only answers whose body a client takes as what it asked for.
constexpr bool IsSuccessStatus(std::int32_t status) { return status >= 200 && status <= 299; }

/// Status and headers of a received response. Header names are lower-cased, values trimmed.
struct HttpResponse {
  std::int32_t Status = 0;
  std::vector<std::pair<std::string, std::string>> Headers;

  /// The value of the first header named `name` (lower case), or none.
  std::optional<std::string> Header(std::string_view name) const;
  /// The comma-separated values of every header named `name`, trimmed, in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

struct HttpRequest {
  std::string Url;
  /// Extra request headers as "Name: value" lines.
  std::vector<std::string> Headers;
};

/// Receives one response while it streams.
class HttpResponseSink {
 public:
  virtual ~HttpResponseSink() = default;
  /// The final response's status and headers, before its first body byte. Return false to skip
  /// the body.
  virtual bool OnResponse(const HttpResponse& response) = 0;
  /// The next piece of the body (at most 64 KiB). Return false to stop reading. An exception
  /// thrown here ends the transfer and leaves HttpClient::Send unchanged.
  virtual bool OnBody(std::string_view piece) = 0;
};

/// Client settings beyond the connection limit.
struct HttpClientOptions {
  /// Trusted certificate authorities in PEM form; empty means the system's own store.
  std::string CaPem;
  /// Paces the body bytes of every response this client receives; none = unlimited.
  std::shared_ptr<ByteRateLimiter> Limiter{};
  /// Sent as the User-Agent of every request; empty sends none. Programs name themselves here
  /// (LauncherUserAgent), so that servers and firewalls can tell their clients apart.
  std::string UserAgent{};
  /// The largest decoded manifest that the store's fetches over this client accept; an operator
  /// with a larger one raises it. Pointers, sidecars, news and feeds have fixed limits of their own.
  std::int64_t MaxManifestBytes = kDefaultMaxManifestBytes;
  /// Decides each request's proxy; none = a finder of this client's own over the system's settings.
  std::shared_ptr<ProxyFinder> Proxies{};
  /// Told the proxy of each scheme and host the first time a request goes there, on the request's
  /// thread; the programs log it. May be empty.
  std::function<void(const ProxyChoice&)> OnProxy{};

  static constexpr std::int64_t kDefaultMaxManifestBytes = std::int64_t{256} << 20;
};

/// The launcher's User-Agent: "Vellmar-Launcher/" + version + " (" + system + "; " + processor + ")",
/// for example "Vellmar-Launcher/1.0.1 (Windows; x86_64)".
std::string LauncherUserAgent(std::string_view version);

/// The launcher's HTTP client: HTTP/1.1 over TLS with verified certificates, a shared pool of
/// connections (at most MaxConnections per server, retired after 5 minutes), connections made
/// by racing every address of the host, a 15 s connect limit, no overall timeout, no automatic
/// decompression, proxies from the environment or else from the user's system settings (see
/// ProxyFinder). A proxy that asks for authentication (407, also to a tunnel) is answered as a 407
/// response. Redirects are followed over http and https only,
/// and never from https to http: such a redirect ends the request with an HttpStatusException
/// that names both addresses, before anything is sent in the clear. Safe for concurrent use.
class HttpClient {
 public:
  static std::shared_ptr<HttpClient> Create(std::int32_t maxConnections, HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends a GET for `request` and streams the response into `sink`, whatever its status. Raises
  /// CancelledError when `cancel` fires, a Format error when the URL is not absolute, an HttpRequest
  /// error when no complete response arrived (connection, TLS, protocol, a transfer that receives
  /// less than 1 KiB in 60 s), or what the sink raised.
  void Send(const HttpRequest& request, HttpResponseSink& sink, const std::stop_token& cancel);

  std::int32_t MaxConnections() const;
  const HttpClientOptions& Options() const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vellmar
