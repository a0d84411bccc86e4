/*
 * Fetches store content over HTTP and decides whether and when a failed request is tried again.
 * FetchTextAsync resolves a key to a URL and loops over FetchTextOnce, which gathers the body in a
 * TextSink, turns a bad status into an error and decodes the text. Get only paces and sends,
 * leaving the response to the caller's sink. RetryAfterOf puts the server's requested wait into an
 * HttpStatusException, from which RetryWait takes it for the WithRetry loop.
 */
#include "content/store_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "base/utf8.h"
#include "net/bounded_text.h"

namespace vellmar {

namespace {

// The timeout message in FetchTextOnce spells out "45 s", so change the two together.
constexpr auto kTextLimit = std::chrono::seconds(45);
constexpr int kTextTries = 3;
constexpr auto kMaxRetryAfter = std::chrono::seconds(60);

/// A non-negative decimal of digits only that fits 64 bits; none for anything else.
std::optional<std::int64_t> DecimalOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    // The bound is tested before multiplying, because signed overflow is undefined. With `value`
    // at most (INT64_MAX - 9) / 10, adding even a 9 still fits; the largest number accepted is
    // therefore 9223372036854775799, just under INT64_MAX.
    if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

/// Collects a success response's body within its limit; skips the body of error responses.
class TextSink : public HttpResponseSink {
 public:
  TextSink(std::string name, std::int64_t limit) : m_text(std::move(name), limit) {}

  bool OnResponse(const HttpResponse& response) override {
    // Kept before the status is judged, since FetchTextOnce reads the status and Retry-After from
    // it even when the body is declined.
    m_response = response;
    if (!IsSuccessStatus(response.Status)) return false;
    m_text.Start(response);
    return true;
  }
  bool OnBody(std::string_view piece) override {
    m_text.Append(piece);
    return true;
  }
  const HttpResponse& Response() const { return m_response; }
  std::string Take() { return m_text.Take(); }

 private:
  HttpResponse m_response;
  BoundedText m_text;
};

/// A channel pointer ("current.json", "channels/NAME.json") or a sidecar (".sig"): small documents,
/// and ones that a store without list permission (S3) answers with 403 when they are missing.
bool IsSmallDocument(std::string_view key) {
  if (key == "current.json" || key.ends_with(".sig")) return true;
  // Position 9 is just past "channels/", so a further slash rules a key out: "channels/beta.json"
  // passes, "channels/a/b.json" does not.
  return key.starts_with("channels/") && key.ends_with(".json") && key.find('/', 9) == std::string_view::npos;
}

/// Text as UTF-8: a byte-order mark at the start decides the encoding and is dropped.
std::string DecodeText(std::string bytes) {
  // The UTF-8 mark is three bytes and the UTF-16 marks two; the flag passed to FromUtf16 is true
  // for big-endian. Bytes without a mark are returned unchanged.
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (bytes.starts_with("\xFF\xFE")) return utf8::FromUtf16(std::string_view(bytes).substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return utf8::FromUtf16(std::string_view(bytes).substr(2), true);
  return bytes;
}

std::string ResolveKey(const std::string& baseUrl, const std::string& key) {
  CURLU* url = curl_url();
  std::string result = baseUrl + key;
  if (curl_url_set(url, CURLUPART_URL, baseUrl.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, key.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) result = text;
    // The text belongs to the caller after curl_url_get, and curl_free accepts null.
    curl_free(text);
  }
  curl_url_cleanup(url);
  return result;
}

/// An http or https URL with a host, as written: libcurl's scheme guessing stays off.
bool IsAbsoluteHttpUrl(std::string_view url) {
  CURLU* handle = curl_url();
  bool absolute = false;
  // With no flags a text such as "host/path" fails to parse for want of a scheme, while an "ftp"
  // URL parses and is turned down by the comparison below.
  if (curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      absolute = EqualsIgnoreCase(scheme, "http") || EqualsIgnoreCase(scheme, "https");
    }
    curl_free(scheme);
  }
  curl_url_cleanup(handle);
  return absolute;
}

}  // namespace

std::shared_ptr<HttpClient> StoreTransport::CreateHttpClient(std::int32_t maxConnections, HttpClientOptions options) {
  return HttpClient::Create(maxConnections, std::move(options));
}

std::string StoreTransport::BaseUri(std::string_view url) {
  if (!IsAbsoluteHttpUrl(url))
    throw Error(ErrorKind::Format, "endereço não é uma URL absoluta: \"" + std::string(url) + "\"");
  std::string base(url);
  // ResolveKey depends on this slash to keep the last path segment of the base.
  if (!base.ends_with('/')) base += '/';
  return base;
}

void StoreTransport::Get(HttpClient& http, RateGate& gate, const std::string& url, std::optional<std::int64_t> from,
                         const std::stop_token& cancel, HttpResponseSink& sink) {
  HttpRequest request{url, {"Cache-Control: no-store, no-cache"}};
  // An offset of 0 means the whole object, so no Range is sent. A server may ignore a Range and
  // answer 200 with the full body, so the sink has to check the response before treating the bytes
  // as a continuation.
  if (from && *from > 0) request.Headers.push_back("Range: bytes=" + std::to_string(*from) + "-");
  gate.Wait(cancel);
  http.Send(request, sink, cancel);
}

std::string StoreTransport::FetchTextOnce(HttpClient& http, const std::string& url, const std::string& key,
                                          const std::stop_token& cancel) {
  // The token fires on the caller's cancellation or on the time limit, so a CancelledError below
  // can have either cause.
  LinkedStopSource limit(cancel, kTextLimit);
  bool small = IsSmallDocument(key);
  TextSink sink("GET " + key, small ? BoundedText::kSmallDocumentBytes : http.Options().MaxManifestBytes);
  HttpRequest request{url, {"Cache-Control: no-store, no-cache", "Accept-Encoding: gzip"}};
  try {
    http.Send(request, sink, limit.Token());
  } catch (const CancelledError&) {
    // The caller's own cancellation takes precedence and passes through unchanged. A pure timeout
    // becomes a Cancelled error, which Retriable accepts, so FetchTextAsync can try again.
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::Cancelled, "GET " + key + ": sem resposta em 45 s");
    }
    throw;
  }
  int status = sink.Response().Status;
  // For a manifest a 403 is not read as "missing": it falls through to HttpStatusException, which
  // Retriable turns down.
  if (status == 404 || (status == 403 && small)) {
    throw Error(ErrorKind::NotFound, url + ": HTTP " + std::to_string(status));
  }
  if (!IsSuccessStatus(status)) throw HttpStatusException(key, status, RetryAfterOf(sink.Response()));
  return DecodeText(sink.Take());
}

std::string StoreTransport::FetchTextAsync(HttpClient& http, const std::string& baseUrl, const std::string& key,
                                           const std::stop_token& cancel) {
  std::string url = ResolveKey(baseUrl, key);
  for (int attempt = 1;; ++attempt) {
    try {
      // Despite the name this blocks: the tries and the waits between them run on the calling
      // thread, and the text is returned directly.
      return FetchTextOnce(http, url, key, cancel);
    } catch (const std::exception& error) {
      if (attempt >= kTextTries || cancel.stop_requested() || !Retriable(error)) throw;
      SleepFor(cancel, std::chrono::seconds(2 * attempt));
    }
  }
}

bool StoreTransport::Retriable(const std::exception& error) {
  switch (KindOf(error)) {
    case ErrorKind::NotFound: return false;
    case ErrorKind::HttpStatus: {
      // The cast relies on errors of kind HttpStatus being HttpStatusException objects; throwing
      // another type with that kind would make it undefined.
      auto status = static_cast<const HttpStatusException&>(error).Status();
      return status >= 500 || status == 429;
    }
    // Cancelled is retried for the sake of time limits. Callers must test their own stop token
    // first, as FetchTextAsync and FetchSidecar do, or a real cancellation would be tried again.
    case ErrorKind::Cancelled:
    case ErrorKind::HttpRequest:
    case ErrorKind::Io: return true;
    default: return false;
  }
}

std::optional<std::chrono::milliseconds> StoreTransport::RetryAfterOf(const HttpResponse& response,
                                                                      std::chrono::system_clock::time_point now) {
  if (response.Status != 429 && response.Status != 503) return std::nullopt;
  auto header = response.Header("retry-after");
  if (!header) return std::nullopt;
  std::string_view value = Trim(*header);
  std::chrono::milliseconds wait;
  // Retry-After comes either as a number of seconds or as an HTTP date; text that is not purely
  // digits is tried as a date.
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Long digit runs only mean "very long"; the clamp below makes them 60 s.
    wait = value.size() > 9 ? std::chrono::milliseconds(kMaxRetryAfter)
                            : std::chrono::seconds(std::stoll(std::string(value)));
  } else {
    time_t date = curl_getdate(std::string(value).c_str(), nullptr);
    if (date < 0) return std::nullopt;
    // Compared in seconds first: a date centuries ahead does not fit the clock's own resolution.
    auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    auto maxSeconds = std::chrono::duration_cast<std::chrono::seconds>(kMaxRetryAfter).count();
    // With the clock at 1000 s, a date after 1060 gives 60 s and one before 940 gives 0. Between
    // them the difference is taken: 1030 gives 30 s, while 970 gives -30 s, which the final clamp
    // raises to 0.
    if (static_cast<std::int64_t>(date) > nowSeconds + maxSeconds) return std::chrono::milliseconds(kMaxRetryAfter);
    if (static_cast<std::int64_t>(date) < nowSeconds - maxSeconds) return std::chrono::milliseconds(0);
    wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::from_time_t(date) - now);
  }
  return std::clamp(wait, std::chrono::milliseconds(0), std::chrono::milliseconds(kMaxRetryAfter));
}

namespace {

/// What follows "bytes " in a Content-Range header; none without the header or that unit. A copy,
/// since the response hands out its headers by value.
std::optional<std::string> ContentRangeValue(const HttpResponse& response) {
  auto header = response.Header("content-range");
  if (!header) return std::nullopt;
  std::string_view value = Trim(*header);
  if (!value.starts_with("bytes ")) return std::nullopt;
  return std::string(value.substr(6));
}

}  // namespace

std::optional<std::int64_t> StoreTransport::ContentRangeStart(const HttpResponse& response) {
  auto value = ContentRangeValue(response);
  if (!value) return std::nullopt;
  std::size_t dash = value->find('-');
  if (dash == std::string::npos) return std::nullopt;
  return DecimalOf(std::string_view(*value).substr(0, dash));
}

std::optional<std::pair<std::int64_t, std::int64_t>> StoreTransport::ContentRangeBounds(const HttpResponse& response) {
  auto value = ContentRangeValue(response);
  if (!value) return std::nullopt;
  std::size_t dash = value->find('-');
  std::size_t slash = value->find('/');
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return std::nullopt;
  std::string_view text = *value;
  auto start = DecimalOf(text.substr(0, dash));
  auto last = DecimalOf(text.substr(dash + 1, slash - dash - 1));
  // Ruling out INT64_MAX keeps the + 1 below from overflowing.
  if (!start || !last || *last < *start || *last == INT64_MAX) return std::nullopt;
  // The end is exclusive: "100-199/500" gives {100, 200}, whose difference is the length, 100.
  // TOTAL is not parsed, so "*" is accepted there.
  return std::pair{*start, *last + 1};
}

std::chrono::milliseconds StoreTransport::RetryWait(const std::exception& error, std::int32_t delayMs,
                                                    std::int32_t attempt) {
  // A wait named by the server replaces the computed one, even when it is shorter or 0.
  if (auto* status = dynamic_cast<const HttpStatusException*>(&error); status && status->RetryAfter()) {
    return *status->RetryAfter();
  }
  // `attempt` counts from 0, so a `delayMs` of 500 gives 500, 1000, 2000 ms; a negative delay
  // counts as 0. The sum is done in double and capped at 1e15 before the cast, because a large
  // delay times 2^40 would not fit 64 bits.
  double wait = std::max(0, delayMs) * std::pow(2.0, std::min(attempt, 40));
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(wait, 1e15)));
}

}  // namespace vellmar
