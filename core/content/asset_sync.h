#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "content/install_state.h"
#include "net/http_client.h"
#include "net/http_status_exception.h"
#include "net/rate_gate.h"

namespace vellmar {

class StoreTrust;

/// A progress record of a sync run; "plan" once planned, "download" after each verified file,
/// "done" at the successful end.
struct SyncProgress {
  std::string Phase;
  std::string Version;
  std::int32_t ToFetch = 0;
  std::int32_t Fetched = 0;
  std::int32_t Failed = 0;
  std::int64_t FetchBytes = 0;
  std::int64_t DownloadedBytes = 0;

  bool operator==(const SyncProgress&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SyncProgress& value, std::ostream* out) { *out << value.ToString(); }
};

/// What a sync run did; returned at the end and carried by SyncException.
struct SyncResult {
  std::string Version;
  std::vector<std::string> FetchedPaths;
  std::int64_t TotalBytes = 0;
  std::int64_t DownloadedBytes = 0;
  std::int64_t FetchBytes = 0;
  std::int32_t Files = 0;
  std::int32_t Unchanged = 0;
  std::int32_t Adopted = 0;
  std::int32_t Fetched = 0;
  std::int32_t Deleted = 0;
  std::int32_t Failed = 0;
  std::int32_t ToFetch = 0;

  bool operator==(const SyncResult&) const = default;
};

/// A sync run that finished with failed files (kind Sync; the verified ones are recorded), or that
/// stopped before its first download because the folder's disk cannot take the plan (kind
/// LocalDisk).
/// The figures of a run that stopped because the folder's disk has too little free space.
struct SpaceShortage {
  /// What the plan still has to write.
  std::int64_t NeededBytes = 0;
  std::int64_t FreeBytes = 0;

  bool operator==(const SpaceShortage&) const = default;
};

class SyncException : public Error {
 public:
  SyncException(const std::string& message, SyncResult result, ErrorKind kind = ErrorKind::Sync)
      : Error(kind, message), m_result(std::move(result)) {}
  /// A LocalDisk failure raised before any download because the plan does not fit on the disk.
  SyncException(const std::string& message, SyncResult result, SpaceShortage shortage)
      : Error(ErrorKind::LocalDisk, message), m_result(std::move(result)), m_shortage(shortage) {}
  const SyncResult& Result() const { return m_result; }
  /// The space figures when the run failed for want of disk space; none otherwise.
  const std::optional<SpaceShortage>& Shortage() const { return m_shortage; }

 private:
  SyncResult m_result;
  std::optional<SpaceShortage> m_shortage;
};

using LogSink = std::function<void(const std::string&)>;

/// How to run one sync. Receivers may be called from worker threads at the same time.
struct SyncOptions {
  std::string Url;
  /// Store channel; none reads a flat folder (".zd-manifest.json"), "" the store's default pointer.
  std::optional<std::string> Channel;
  std::filesystem::path Dir;
  std::optional<AssetManifest> Manifest;
  std::shared_ptr<HttpClient> Http;
  /// Paths that belong to the player: never downloaded, deleted or recorded.
  std::function<bool(std::string_view)> IsPlayerPath;
  /// Relative folders below Dir that another sync owns (letter case ignored): never searched for
  /// temporary files, pruned or recorded.
  std::vector<std::string> ForeignFolders;
  std::function<void(const SyncProgress&)> OnProgress;
  LogSink Log;
  double RequestsPerSecond = 150;
  std::int32_t Concurrency = 32;
  std::int32_t Retries = 6;
  std::int32_t RetryDelayMs = 1000;
  std::int32_t ProgressEveryMs = 5000;
  std::int32_t SaveEveryMs = 10000;
  /// Trust for an own client (tests and local stores); empty = the system's.
  HttpClientOptions ClientOptions;
  std::stop_token Cancel;
};

/// Transport, downloads and sync runs of the content store.
class AssetSync {
 public:
  // Transport.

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
  /// NotFound error naming the URL; other failures an HttpStatusException naming `key`.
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
  /// The kind's short name, ": " and the message.
  static std::string ErrorText(const std::exception& error) { return vellmar::ErrorText(error); }

  using RetryReceiver = std::function<void(const std::exception&, std::int32_t)>;

  /// Runs `op` up to retries + 1 times. Before retry n (from 1) calls `onRetry` and waits the
  /// server's Retry-After when the error carries one, else delayMs x 2^(n-1). Every error is
  /// retried except a LocalDisk one (a full, read-only or forbidden disk does not heal by waiting);
  /// cancellation of `cancel` ends the loop with the error at hand.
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

  // Downloads.

  /// dest + ".zd-tmp-" + the first 12 digits of the entry's SHA-256.
  static std::filesystem::path TempOf(const std::filesystem::path& dest, const ManifestEntry& entry);
  /// Brings `dest` to the verified content of `entry` from `url`, resuming a partial temporary
  /// file. `progress` receives byte counts as they arrive and, when the attempt fails, the
  /// negative of what it reported. A destination is only ever replaced by verified content.
  /// `writeOut` Lazy leaves the write-out of the finished file to the system, for files that are
  /// deleted soon after (install-pack parts): their pages then never reach the disk.
  /// `place` ReadyNoPartial tells that the caller already knows the destination's folder exists
  /// and holds no temporary file for it, which spares looking.
  enum class WriteOut { Start, Lazy };
  enum class Place { Unknown, ReadyNoPartial };
  static void Download(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                       const ManifestEntry& entry, const std::filesystem::path& dest,
                       const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
                       WriteOut writeOut = WriteOut::Start, Place place = Place::Unknown);
  /// The file's SHA-256 as 64 lowercase hexadecimal digits.
  static std::string HashFileAsync(const std::filesystem::path& path, const std::stop_token& cancel);
  /// Feeds the rest of the file at `path` from its start into `hash`, 64 KiB at a time.
  static void HashInto(Sha256& hash, const std::filesystem::path& path, const std::stop_token& cancel);
  /// Deletes the file; any error (a missing file included) is ignored.
  static void TryDelete(const std::filesystem::path& path);

  // Sync runs.

  static SyncResult RunAsync(const SyncOptions& options);
  static AssetManifest FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel);
  static AssetManifest FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                 const std::string& channel, const std::stop_token& cancel);
  /// The fetches above when `trust` is none; with a trust, the manifest is only returned when its
  /// statement sidecar passes every check (SignedManifest), and a refusal is an "assinatura: " error.
  static AssetManifest FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel,
                                          const StoreTrust* trust);
  static AssetManifest FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                 const std::string& channel, const std::stop_token& cancel,
                                                 const StoreTrust* trust);
  static SyncResult Sync(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options,
                         const LogSink& log, const std::stop_token& cancel);
  /// Removes the folders that deleting `paths` left empty, deepest first. Paths that are not safe
  /// relative paths are ignored: nothing outside `dir` is ever removed.
  static void RemoveEmptyParents(const std::filesystem::path& dir, std::span<const std::string> paths);

  // Install state.

  static std::optional<InstallState> ReadState(const std::filesystem::path& dir) { return InstallState::Read(dir); }
  static void WriteState(const std::filesystem::path& dir, const std::optional<std::string>& version,
                         const InstallState::FileMap& files, StateDurability durability = StateDurability::FlushFirst) {
    InstallState::Write(dir, version, files, durability);
  }
  static void RecordVerified(const std::filesystem::path& dir,
                             std::span<const std::pair<std::string, std::string>> pairs) {
    InstallState::RecordVerified(dir, pairs);
  }
};

}  // namespace vellmar
