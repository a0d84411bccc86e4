#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

#include "content/asset_manifest.h"
#include "games/verified_files.h"

namespace vellmar {

/// Puts the entries of install pack parts into one folder: only what the manifest lists, with its
/// size and SHA-256, and never anything outside the folder, over a present file of the right size,
/// over the player's files or over a file that another entry claimed in the shared VerifiedFiles.
class PackExtractor {
 public:
  /// Appended to an entry's path while it is written; lengthened ("-1", "-2", ...) when the manifest
  /// lists the resulting name itself.
  static constexpr std::string_view kExtractSuffix = ".zd-tmp-pack";

  /// `manifest` and `verified` must outlive the extractor; `isPlayerPath` may be empty.
  PackExtractor(std::filesystem::path dir, const AssetManifest& manifest, VerifiedFiles& verified,
                std::function<bool(std::string_view)> isPlayerPath);

  /// Writes the entries of the zip that pass the checks above, records each in the VerifiedFiles,
  /// and returns the number of files written; raises InvalidData for an unreadable or corrupt zip
  /// and CancelledError on cancellation.
  std::int32_t Extract(const std::filesystem::path& zipPath, const std::stop_token& cancel) const;

 private:
  std::filesystem::path m_dir;
  const AssetManifest& m_manifest;
  VerifiedFiles& m_verified;
  std::function<bool(std::string_view)> m_isPlayerPath;
};

}  // namespace vellmar
