#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmar::test {

enum class Scheme { Http, Https };

/// How a fault's `Path` selects requests.
enum class PathMatch { Exact, Prefix };

/// A misbehaviour of the store server for the requests to one path. The switches combine; a fault with
/// none of them set answers normally (and still counts against `Times`).
struct Fault {
  static constexpr int kAlways = -1;

  std::string Path{};                         ///< decoded URL path, "/a/b"
  PathMatch Match = PathMatch::Exact;         ///< Prefix: every path that starts with `Path`
  int Times = kAlways;                        ///< applies to this many matching requests, then is spent
  int Status = 0;                             ///< answer this status with a short text body instead of the content
  std::string RetryAfter{};                   ///< Retry-After value sent with `Status` (empty: none)
  std::string Location{};                     ///< Location sent with `Status` (a redirect; empty: none)
  std::optional<std::uint64_t> ResetAfter{};  ///< close the connection after this many body bytes
  std::optional<std::uint64_t> StallAfter{};  ///< send this many body bytes, then wait
  std::chrono::milliseconds StallFor{0};      ///< length of the stall, after which the rest is sent; 0: until Stop
  std::uint64_t FlipBytes = 0;                ///< the first N body bytes go out inverted
  std::uint64_t ExtraBytes = 0;               ///< bytes appended after the content, counted in Content-Length
  bool Endless = false;                       ///< after the content, bytes without end (chunked transfer)
  bool Chunked = false;                       ///< chunked transfer encoding instead of a Content-Length
  bool IgnoreRange = false;                   ///< answer 200 with the whole content whatever the Range asks
  std::optional<std::uint64_t>
      RangeFrom{};             ///< answer 206 from this offset (Content-Range says so) whatever the Range asks
  bool Gzip = false;           ///< gzip the body and send Content-Encoding: gzip
  bool ByteOrderMark = false;  ///< a UTF-8 byte-order mark before the content
  bool RangedOnly = false;     ///< applies only to requests with a Range header; the others pass it by
};

/// One request as the server received it.
struct RequestRecord {
  std::string Method;
  std::string Path;  ///< decoded URL path without the query
  std::string Range;
  std::string CacheControl;    ///< every Cache-Control value, joined by ", "
  std::string AcceptEncoding;  ///< every Accept-Encoding value, joined by ", "
  std::string UserAgent;       ///< the User-Agent value; empty when none was sent
  std::vector<std::pair<std::string, std::string>> Headers;
  std::chrono::steady_clock::time_point Arrival;
  int RemotePort = 0;
  int Connection = 0;  ///< 1 for the first TCP connection seen, 2 for the next, ... (by remote port)
  int Status = 0;      ///< the status answered

  /// Every value of header `name` (letter case ignored), joined by ", "; empty when absent.
  std::string Header(std::string_view name) const;

  bool operator==(const RequestRecord&) const = default;
};

void PrintTo(const RequestRecord& record, std::ostream* out);

/// The content store of the tests: an HTTP or HTTPS server on 127.0.0.1 (port chosen by the system) that
/// serves the files below `root` and content put in memory, read-only, with single byte ranges, and that
/// misbehaves on request (`AddFault`). For HTTPS it makes its own certificate authority and a certificate
/// for 127.0.0.1 and localhost; clients trust `CaPem()`. Stops on destruction, also with stalled answers.
class StoreServer {
 public:
  explicit StoreServer(std::filesystem::path root = {}, Scheme scheme = Scheme::Https);
  ~StoreServer();
  StoreServer(const StoreServer&) = delete;
  StoreServer& operator=(const StoreServer&) = delete;

  /// "https://127.0.0.1:<port>/" (or "http://...").
  std::string BaseUrl() const;
  int Port() const;
  /// The PEM text of the certificate authority that signed the server's certificate; empty for HTTP.
  const std::string& CaPem() const;
  /// A port on 127.0.0.1 where connections are refused, for as long as this server lives.
  int RefusedPort() const;
  /// The TCP connections accepted so far, also those closed before their first request.
  int AcceptedConnections() const;
  /// Body bytes handed to connections so far, over all answers (also those a client never read).
  std::uint64_t ServedBytes() const;

  /// Serves `bytes` at the decoded URL path `urlPath` ("/store/x"), ahead of any file of the same name.
  void Put(const std::string& urlPath, std::string bytes);
  /// Forgets what `Put` stored at `urlPath`.
  void Remove(const std::string& urlPath);

  /// Adds a fault; a request takes the first unspent fault that matches its path.
  void AddFault(Fault fault);
  void ClearFaults();

  /// Every request received so far, in order of arrival.
  std::vector<RequestRecord> Requests() const;
  /// The requests received so far for exactly `urlPath`.
  std::vector<RequestRecord> RequestsTo(std::string_view urlPath) const;
  void ClearRequests();

  /// Ends stalls, closes every connection and stops the server; idempotent.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vellmar::test
