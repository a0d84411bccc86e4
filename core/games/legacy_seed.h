#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stop_token>
#include <string>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"

namespace vellmar {

/// What reusing an older install put into the target folder.
struct SeedResult {
  std::int32_t Linked = 0;
  std::int32_t Copied = 0;
  /// Sum of the manifest sizes of the linked and copied files.
  std::int64_t Bytes = 0;
  std::string Note{};

  bool operator==(const SeedResult&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SeedResult& value, std::ostream* out) { *out << value.ToString(); }
};

/// Fills a fresh assets folder with the files of an older install that the manifest wants byte for
/// byte: hard links where the file system allows them, copies otherwise.
class LegacySeed {
 public:
  /// Brings every manifest file that the older install's state lists with the same SHA-256, and
  /// that is missing in `targetDir`, from `sourceDir` into `targetDir` (at most 8 at a time).
  /// Files that changed since the older state was written, and per-file I/O or permission
  /// failures, are skipped without a line; the sync run fetches them later. `log` may be empty
  /// and is called from the calling thread only. Raises cancellation and unexpected errors.
  static SeedResult RunAsync(const std::filesystem::path& sourceDir, const std::filesystem::path& targetDir,
                             const AssetManifest& manifest, const LogSink& log, const std::stop_token& cancel);

  /// Creates `link` as a hard link to the file `existing`; false when the system refuses or
  /// anything fails.
  static bool HardLink(const std::filesystem::path& existing, const std::filesystem::path& link);
};

}  // namespace vellmar
