#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "net/http_client.h"

namespace vellmar {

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

/// Install packs: a few large zip parts beside a small JSON index, used to fill an almost empty
/// folder before the file-by-file sync. Everything a pack does not deliver is left to the sync.
class AssetPack {
 public:
  static constexpr std::string_view kPackFolder = ".zd-pack";

  /// Seeds `options.Dir` when at least MinMissing manifest files are missing there: downloads the
  /// parts (resuming partial ones), extracts the entries the manifest lists with the same size and
  /// hash, and records them as verified. Raises only on cancellation, an IndexUrl that is not an
  /// absolute http(s) URL, or an unexpected fault outside the per-part work.
  static PackResult SeedAsync(const PackOptions& options);

  /// Manifest entries whose file under `dir` is absent or has another length.
  static std::int32_t CountMissing(const std::filesystem::path& dir, const AssetManifest& manifest);
};

}  // namespace vellmar
