#pragma once

#include <memory>
#include <string>

#include "content/store_trust.h"
#include "update/update_source.h"

namespace vellmar {

/// The plain source: a folder URL holding "releases.<channel>.json" and the packages side by side.
class SimpleWebSource : public IUpdateSource {
 public:
  /// `baseUrl` gets a trailing "/" when it has none.
  SimpleWebSource(std::string baseUrl, std::shared_ptr<FileDownloader> downloader);

  const std::string& BaseUrl() const { return m_baseUrl; }
  /// With a trust, a feed is only taken with a valid statement sidecar (FeedSignature::Verify).
  void SetTrust(std::shared_ptr<const StoreTrust> trust) { m_trust = std::move(trust); }

  ReleaseFeed GetReleaseFeed(const UpdateLogger& logger, const std::string& channel,
                             const std::stop_token& cancel) override;
  void DownloadReleaseEntry(const UpdateLogger& logger, const ReleaseAsset& releaseEntry,
                            const std::filesystem::path& localFile, const ProgressCallback& progress,
                            const std::stop_token& cancel) override;

  /// Time limit of each request, in minutes.
  static constexpr double kTimeoutMinutes = 30;

 private:
  std::string m_baseUrl;
  std::shared_ptr<FileDownloader> m_downloader;
  std::shared_ptr<const StoreTrust> m_trust;
};

}  // namespace vellmar
