#pragma once

#include <memory>

#include "content/store_trust.h"
#include "update/file_downloader.h"
#include "update/update_feed.h"
#include "update/update_source.h"

namespace vellmar {

/// The launcher's own update source: the release feed from one location, the packages from another
/// (either may be a folder or an endpoint with a folder parameter).
struct FeedUpdateSource : IUpdateSource {
  FeedUpdateSource(UpdateFeed index, UpdateFeed packages, std::shared_ptr<FileDownloader> downloader,
                   double timeoutMinutes = 30)
      : Index(std::move(index)),
        Packages(std::move(packages)),
        Downloader(std::move(downloader)),
        TimeoutMinutes(timeoutMinutes) {}

  UpdateFeed Index;
  UpdateFeed Packages;
  std::shared_ptr<FileDownloader> Downloader;
  double TimeoutMinutes;
  /// With a trust, a feed is only taken with a valid statement sidecar (FeedSignature::Verify).
  std::shared_ptr<const StoreTrust> Trust;

  /// Reads "releases.<channel>.json" from `Index`; an Argument error for a channel that is not a
  /// plain name. JSON null is an empty feed.
  ReleaseFeed GetReleaseFeed(const UpdateLogger& logger, const std::string& channel,
                             const std::stop_token& cancel) override;
  /// Downloads the entry's file from `Packages` to `localFile`.
  void DownloadReleaseEntry(const UpdateLogger& logger, const ReleaseAsset& releaseEntry,
                            const std::filesystem::path& localFile, const ProgressCallback& progress,
                            const std::stop_token& cancel) override;
};

}  // namespace vellmar
