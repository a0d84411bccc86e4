/*
 * Decides whether a signed document may be accepted, and remembers how new it was. Admit fetches
 * the sidecar, verifies it against the keys, then checks claim, time and the highest recorded
 * serial, but records nothing. The caller passes the returned statement to Remember, whose entry
 * in the state file is what HighestSerial gives to later Admit calls. Keys and path are not
 * changed by these methods; access to the state file is serialized by g_stateLock.
 */
#include "content/store_trust.h"

#include <charconv>
#include <mutex>

#include "base/cancellation.h"
#include "base/error.h"
#include "config/state_map.h"
#include "content/store_transport.h"
#include "net/bounded_text.h"

namespace vellmar {

namespace {

constexpr auto kSidecarLimit = std::chrono::seconds(45);
constexpr int kSidecarTries = 3;

// "state.json" is read, changed and replaced whole; the serial writers of this process take turns.
std::mutex g_stateLock;

/// Collects a body of at most StoreSignature::kMaxSidecarBytes; a larger one ends the transfer.
class BoundedSink : public HttpResponseSink {
 public:
  explicit BoundedSink(const std::string& url)
      : m_text("assinatura: " + url, static_cast<std::int64_t>(StoreSignature::kMaxSidecarBytes)) {}

  bool OnResponse(const HttpResponse& response) override {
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

std::string FetchSidecarOnce(HttpClient& http, const std::string& url, const std::stop_token& cancel) {
  LinkedStopSource limit(cancel, kSidecarLimit);
  BoundedSink sink(url);
  try {
    http.Send({url, {"Cache-Control: no-store, no-cache"}}, sink, limit.Token());
  } catch (const CancelledError&) {
    // Only a timeout is reworded, as a Cancelled error that FetchSidecar may retry; the caller's
    // cancellation is rethrown as it came.
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::Cancelled, "GET " + url + ": sem resposta em 45 s");
    }
    throw;
  }
  int status = sink.Response().Status;
  // A store without list permission (S3) answers 403 for a file that is not there.
  if (status == 404 || status == 403) {
    // Retriable does not accept InvalidData, so a missing signature fails at once instead of using
    // up the tries.
    throw Error(ErrorKind::InvalidData, "assinatura: " + url + " ausente (HTTP " + std::to_string(status) + ")");
  }
  if (!IsSuccessStatus(status)) throw HttpStatusException(url, status, StoreTransport::RetryAfterOf(sink.Response()));
  return sink.Take();
}

}  // namespace

std::shared_ptr<const StoreTrust> StoreTrust::From(std::span<const std::string> base64Keys,
                                                   std::optional<std::filesystem::path> stateFile) {
  if (base64Keys.empty()) return nullptr;
  std::vector<PublicKey> keys;
  for (const std::string& text : base64Keys) {
    // Unreadable entries are dropped, yet the object is still built when none remain. Returning
    // null then would switch checking off because of a mistyped key.
    if (std::optional<PublicKey> key = PublicKey::Parse(text)) keys.push_back(*key);
  }
  return std::make_shared<const StoreTrust>(std::move(keys), std::move(stateFile));
}

SignedStatement StoreTrust::Admit(HttpClient& http, const std::string& documentUrl, const StatementClaim& claim,
                                  const std::stop_token& cancel) const {
  std::string sidecar = FetchSidecar(http, documentUrl + std::string(StoreSignature::kSuffix), cancel);
  // The signature comes first: the statement's fields deserve no belief until a key has vouched
  // for them.
  SignedStatement statement = StoreSignature::Verify(sidecar, m_keys);
  StoreSignature::RequireClaim(statement, claim, std::chrono::system_clock::now(), HighestSerial(documentUrl));
  return statement;
}

void StoreTrust::Remember(const std::string& documentUrl, const SignedStatement& statement) const {
  if (!m_stateFile) return;
  // Held from the read to the write. Otherwise two threads could read the same map, and the later
  // write would drop the serial the other had just stored.
  std::lock_guard lock(g_stateLock);
  StateMap state = StateMap::Read(*m_stateFile);
  std::optional<std::string> old = state.Get(SerialKey(documentUrl));
  std::uint64_t recorded = 0;
  bool known = old && std::from_chars(old->data(), old->data() + old->size(), recorded).ec == std::errc();
  // With 7 recorded, 5 and 7 leave the file untouched and 8 replaces it. An entry that does not
  // start with a number counts as unrecorded and is overwritten.
  if (known && recorded >= statement.Serial) return;
  state.Set(SerialKey(documentUrl), std::to_string(statement.Serial));
  state.Write(*m_stateFile);
}

std::optional<std::uint64_t> StoreTrust::HighestSerial(const std::string& documentUrl) const {
  if (!m_stateFile) return std::nullopt;
  // The mutex is not recursive, so this must not be called while it is held; Remember does its own
  // lookup for that reason.
  std::lock_guard lock(g_stateLock);
  std::optional<std::string> text = StateMap::Read(*m_stateFile).Get(SerialKey(documentUrl));
  std::uint64_t serial = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), serial).ec != std::errc()) {
    return std::nullopt;
  }
  return serial;
}

std::string StoreTrust::FetchSidecar(HttpClient& http, const std::string& url, const std::stop_token& cancel) {
  for (int attempt = 1;; ++attempt) {
    try {
      return FetchSidecarOnce(http, url, cancel);
    } catch (const std::exception& error) {
      // Three timed-out tries take about 3 x 45 s plus waits of 2 and 4 s, 141 s in all, before
      // the last error reaches the caller.
      if (attempt >= kSidecarTries || cancel.stop_requested() || !StoreTransport::Retriable(error)) throw;
      SleepFor(cancel, std::chrono::seconds(2 * attempt));
    }
  }
}

}  // namespace vellmar
