#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "content/asset_manifest.h"
#include "content/content_run_options.h"

namespace vellmar {

/// How to seed one folder from an install pack.
struct PackOptions : ContentRunOptions {
  PackOptions() : ContentRunOptions(/*concurrency=*/4) {}

  std::string IndexUrl;
  AssetManifest Manifest{"0", "", {}};
  std::int32_t MinMissing = 2000;
  bool SameVersionOnly = false;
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
  /// absolute http(s) URL, a manifest whose names the folder cannot hold (ContentRunOptions::Names;
  /// before anything is read or written), or an unexpected fault outside the per-part work.
  static PackResult SeedAsync(const PackOptions& options);

  /// Manifest entries whose file under `dir` is absent or has another length.
  static std::int32_t CountMissing(const std::filesystem::path& dir, const AssetManifest& manifest);
};

}  // namespace vellmar
