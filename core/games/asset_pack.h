#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "net/http_client.h"

namespace vellmar {

/// One zip part of an install pack, as its index lists it.
struct AssetPackPart {
  /// Path of the zip relative to the index's folder: a safe path ending in ".zip".
  std::string Name;
  std::int64_t Size = 0;
  /// 64 lowercase hexadecimal digits.
  std::string Sha256;
  std::int32_t Files = 0;
  std::int64_t Bytes = 0;

  bool operator==(const AssetPackPart&) const = default;
};

/// A parsed install pack index ("assets-pack.json", "classic-pack.json", ...).
struct AssetPackIndex {
  static constexpr std::int32_t kFormat = 1;

  std::int32_t Format = 0;
  std::string Version;
  std::string Created;
  std::int32_t Files = 0;
  std::int64_t Bytes = 0;
  std::vector<AssetPackPart> Parts;

  bool operator==(const AssetPackIndex&) const = default;
};

/// How to seed one folder from an install pack. Receivers may be called from worker threads at
/// the same time; absent ones are skipped.
struct PackOptions {
  std::string IndexUrl;
  std::filesystem::path Dir;
  AssetManifest Manifest{"0", "", {}};
  /// None: the call makes its own client with max(1, Concurrency) connections and ClientOptions.
  std::shared_ptr<HttpClient> Http;
  /// Paths that belong to the player: never written.
  std::function<bool(std::string_view)> IsPlayerPath;
  std::function<void(const SyncProgress&)> OnProgress;
  LogSink Log;
  std::int32_t MinMissing = 2000;
  std::int32_t Concurrency = 4;
  std::int32_t Retries = 6;
  std::int32_t RetryDelayMs = 1000;
  bool SameVersionOnly = false;
  HttpClientOptions ClientOptions;
  std::stop_token Cancel;
};

/// What seeding from a pack did.
struct PackResult {
  /// The parts were processed (even when some or all failed).
  bool Used = false;
  std::int32_t Extracted = 0;
  /// Part bytes downloaded plus the sizes of parts found complete on disk.
  std::int64_t DownloadedBytes = 0;
  std::int32_t FailedParts = 0;
  /// What happened; when the pack was not used, why.
  std::string Note{};

  bool operator==(const PackResult&) const = default;
  std::string ToString() const;
  friend void PrintTo(const PackResult& value, std::ostream* out) { *out << value.ToString(); }
};

/// Files extracted and verified by one seeding, gathered from the part workers.
class VerifiedFiles {
 public:
  /// Reserves `path` for one writer; false when it (or a name differing only in letter case, which
  /// is the same file on some file systems) was reserved before.
  bool Claim(const std::string& path);
  void Add(const std::string& path, const ManifestEntry& entry);
  bool Empty() const;
  /// (path, SHA-256) pairs in path order.
  std::vector<std::pair<std::string, std::string>> Pairs() const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, ManifestEntry> m_files;
  std::set<std::string> m_claimed;
};

/// Install packs: a few large zip parts beside a small JSON index, used to fill an almost empty
/// folder before the file-by-file sync. Everything a pack does not deliver is left to the sync.
class AssetPack {
 public:
  static constexpr std::string_view kPackFolder = ".zd-pack";
  /// Appended to an entry's path while it is written; lengthened ("-1", "-2", ...) when the manifest
  /// lists the resulting name itself.
  static constexpr std::string_view kExtractSuffix = ".zd-tmp-pack";

  /// Seeds `options.Dir` when at least MinMissing manifest files are missing there: downloads the
  /// parts (resuming partial ones), extracts the entries the manifest lists with the same size and
  /// hash, and records them as verified. Raises only on cancellation, an IndexUrl that is not an
  /// absolute http(s) URL, or an unexpected fault outside the per-part work.
  static PackResult SeedAsync(const PackOptions& options);

  /// One GET of the index (30 s limit) and its parse. 403 and 404 are NotFound errors naming the
  /// URL; other failure statuses an HttpStatusException for "assets-pack.json".
  static AssetPackIndex FetchIndexAsync(const std::string& indexUri, HttpClient& http, const std::stop_token& cancel);

  /// Parses an index document (strict JSON, keys matched ignoring case); every fault is a Format
  /// error beginning with "assets-pack: ".
  static AssetPackIndex ParseIndex(std::string_view json);

  /// Manifest entries whose file under `dir` is absent or has another length.
  static std::int32_t CountMissing(const std::filesystem::path& dir, const AssetManifest& manifest);

  /// Writes the entries of the zip that the manifest lists with the same size, whose bytes hash to
  /// the manifest's SHA-256 and that are neither present with that size nor the player's, nor
  /// claimed in `verified` by another entry. Nothing is written outside `dir`. Returns the number of files written;
  /// raises InvalidData for an unreadable or corrupt zip and CancelledError on cancellation.
  static std::int32_t Extract(const std::filesystem::path& zipPath, const std::filesystem::path& dir,
                              const AssetManifest& manifest, VerifiedFiles& verified, const std::stop_token& cancel,
                              const std::function<bool(std::string_view)>& isPlayerPath);

  /// Deletes a file, ignoring every error.
  static void TryDelete(const std::filesystem::path& path) { AssetSync::TryDelete(path); }

  /// The folder of an absolute http(s) URL ("." resolved against it); Argument error otherwise.
  static std::string FolderOf(const std::string& url);
};

}  // namespace vellmar
