#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "update/file_downloader.h"
#include "update/release_feed.h"

namespace vellmar {

/// Receives the update layer's information-level lines.
using UpdateLogger = std::function<void(const std::string&)>;

/// Where an update manager reads release feeds and release packages.
class IUpdateSource {
 public:
  virtual ~IUpdateSource() = default;

  /// The release feed of `channel`.
  virtual ReleaseFeed GetReleaseFeed(const UpdateLogger& logger, const std::string& channel,
                                     const std::stop_token& cancel) = 0;
  /// Writes the package of `releaseEntry` to `localFile`, reporting whole percentages. The caller
  /// verifies the bytes.
  virtual void DownloadReleaseEntry(const UpdateLogger& logger, const ReleaseAsset& releaseEntry,
                                    const std::filesystem::path& localFile, const ProgressCallback& progress,
                                    const std::stop_token& cancel) = 0;
};

}  // namespace vellmar
