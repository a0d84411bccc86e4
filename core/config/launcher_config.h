#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/asset_settings.h"
#include "config/json_layers.h"

namespace vellmar {

/// Where the modern client's executable and assets come from.
struct ModernSettings {
  std::string StoreUrl;
  std::string Channel;
  AssetSettings Assets;

  bool operator==(const ModernSettings&) const = default;
};

/// Where the classic client comes from.
struct ClassicSettings {
  std::string StoreUrl;
  std::string Channel;
  std::string PackUrl;

  bool operator==(const ClassicSettings&) const = default;
};

/// A "launcher.local.json" that exists but was not used, and why (in Portuguese, like the log).
struct PassedOverFile {
  std::filesystem::path Path;
  std::string Reason;

  bool operator==(const PassedOverFile&) const = default;
};

/// The launcher's settings: the embedded "launcher.json" with an optional "launcher.local.json"
/// layered on top. Built once at start, read-only afterwards.
struct LauncherConfig {
  std::string UpdateUrl;
  std::string UpdatePackagesUrl;
  std::string UpdateChannel;
  std::string ApiUrl;
  std::string SiteUrl;
  std::string DiscordUrl;
  ModernSettings Modern;
  ClassicSettings Classic;
  /// Base64 Ed25519 keys; when any is given, every channel pointer, flat manifest and update feed
  /// must carry a valid statement signed by one of them. The local file adds keys, never removes.
  std::vector<std::string> TrustedKeys;
  /// The local file that was layered; none when only the embedded document is used.
  std::optional<std::filesystem::path> LocalPath;
  double PatchRequestsPerSecond = 150;
  double StoreRequestsPerSecond = 0;
  std::int32_t PatchConcurrency = 32;
  std::int32_t StoreConcurrency = 0;
  /// Ceiling of the bytes per second of all downloads together, in MB/s (1 MB = 1,048,576 bytes); 0 = no limit.
  double DownloadLimitMBps = 0;
  /// Changed game files of at least this many bytes are updated from the installed version with
  /// the store's block signatures and ranged requests; 0 = always downloaded whole.
  std::int64_t DeltaMinBytes = kDefaultDeltaMinBytes;
  /// The largest manifest the launcher takes from a store, decoded, in MB; at least 1.
  std::int32_t MaxManifestMB = kDefaultMaxManifestMB;

  static constexpr std::int64_t kDefaultDeltaMinBytes = std::int64_t{8} << 20;
  static constexpr std::int32_t kDefaultMaxManifestMB = 256;

  bool operator==(const LauncherConfig&) const = default;

  /// Connections per server of the shared HTTP client.
  std::int32_t MaxConnections() const { return std::max(PatchConcurrency, StoreConcurrency); }
  std::int32_t StoreConcurrencyOrPatch() const { return StoreConcurrency > 0 ? StoreConcurrency : PatchConcurrency; }
  double StoreRequestsPerSecondOrPatch() const {
    return StoreRequestsPerSecond > 0 ? StoreRequestsPerSecond : PatchRequestsPerSecond;
  }

  /// DownloadLimitMBps in bytes per second, the unit of ByteRateLimiter.
  double DownloadLimitBytesPerSecond() const { return DownloadLimitMBps * 1048576.0; }
  /// MaxManifestMB in bytes.
  std::int64_t MaxManifestBytes() const { return std::int64_t{MaxManifestMB} << 20; }

  /// The text of the embedded "Vellmar.Launcher.launcher.json"; a NotFound error names it when
  /// the build lacks it.
  static std::string_view EmbeddedText();

  /// Layers the first usable "launcher.local.json" of `folders` (in order; a folder named twice is
  /// tried once) over the embedded document. Missing, unreadable or malformed local files are
  /// passed over; those that exist are added to `passedOver` when given.
  static LauncherConfig Load(std::span<const std::filesystem::path> folders,
                             std::vector<PassedOverFile>* passedOver = nullptr);

  /// The typed view of `layers`, with the values used when no layer gives a key.
  static LauncherConfig From(const JsonLayers& layers, std::optional<std::filesystem::path> localPath);
};

}  // namespace vellmar
