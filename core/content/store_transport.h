#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "base/cancellation.h"
#include "base/error.h"
#include "net/http_client.h"
#include "net/http_status_exception.h"
#include "net/rate_gate.h"

namespace vellmar {

/// The requests of the content store: the shared client, paced object requests, text documents
/// and the retry rules.
class StoreTransport {
 public:
  /// The shared client: at most max(maxConnections, 1) connections per server.
  static std::shared_ptr<HttpClient> CreateHttpClient(std::int32_t maxConnections, HttpClientOptions options = {});
  /// `url` with a "/" appended unless it already ends in one. A Format error when `url` is not an
  /// absolute http or https URL (no scheme is ever guessed).
  static std::string BaseUri(std::string_view url);
  /// Sends a paced GET ("Cache-Control: no-store, no-cache"; a Range from `from` to the end when
  /// `from` is above 0) and streams the response into `sink`.
  static void Get(HttpClient& http, RateGate& gate, const std::string& url, std::optional<std::int64_t> from,
                  const std::stop_token& cancel, HttpResponseSink& sink);
  /// One try at a text document (45 s limit, gzip decoded, byte-order mark honoured). 404 is a
  /// NotFound error naming the URL, and so is 403 for a channel pointer or a sidecar (".sig"), which
  /// is how a store without list permission answers for a missing one; other failures an
  /// HttpStatusException naming `key`. A pointer or a sidecar holds at most 64 KiB, any other
  /// document (a manifest) at most the client's MaxManifestBytes once decoded: a larger one is
  /// refused with a Format error while it streams (BoundedText).
  static std::string FetchTextOnce(HttpClient& http, const std::string& url, const std::string& key,
                                   const std::stop_token& cancel);
  /// The document `key` below `baseUrl`, with up to three tries (waits of 2 and 4 s) for errors
  /// that Retriable accepts.
  static std::string FetchTextAsync(HttpClient& http, const std::string& baseUrl, const std::string& key,
                                    const std::stop_token& cancel);
  /// Whether FetchTextAsync may try again after `error`.
  static bool Retriable(const std::exception& error);
  /// The wait a 429 or 503 response asks for, clamped to 0..60 s; none for other statuses.
  static std::optional<std::chrono::milliseconds> RetryAfterOf(
      const HttpResponse& response, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  /// The START of a Content-Range "bytes START-END/TOTAL"; none when absent or malformed.
  static std::optional<std::int64_t> ContentRangeStart(const HttpResponse& response);
  /// START and END + 1 of a Content-Range "bytes START-END/TOTAL"; none when absent, malformed or
  /// when END is before START.
  static std::optional<std::pair<std::int64_t, std::int64_t>> ContentRangeBounds(const HttpResponse& response);

  using RetryReceiver = std::function<void(const std::exception&, std::int32_t)>;

  /// Runs `op` up to retries + 1 times. Before retry n (from 1) calls `onRetry` and waits the
  /// server's Retry-After when the error carries one, else delayMs x 2^(n-1). Every error is
  /// retried except a LocalDisk one (a full, read-only or over-quota file system does not heal by
  /// waiting; a path refused by a program that holds it does); cancellation of `cancel` ends the loop
  /// with the error at hand.
  template <typename Op>
  static auto WithRetry(Op&& op, std::int32_t retries, std::int32_t delayMs, const RetryReceiver& onRetry,
                        const std::stop_token& cancel) -> decltype(op()) {
    for (std::int32_t attempt = 0;; ++attempt) {
      try {
        return op();
      } catch (const std::exception& error) {
        if (attempt >= retries || cancel.stop_requested() || KindOf(error) == ErrorKind::LocalDisk) throw;
        if (onRetry) onRetry(error, attempt + 1);
        SleepFor(cancel, RetryWait(error, delayMs, attempt));
      }
    }
  }
  static std::chrono::milliseconds RetryWait(const std::exception& error, std::int32_t delayMs, std::int32_t attempt);
};

}  // namespace vellmar
