/*
 * Reads the release feed from Index and the packages from Packages through one shared downloader.
 * With a Trust set, the feed text passes through FeedSignature::Verify; without one it is parsed
 * directly.
 */
#include "update/feed_update_source.h"

#include "base/error.h"
#include "update/feed_signature.h"

namespace vellmar {

ReleaseFeed FeedUpdateSource::GetReleaseFeed(const UpdateLogger& logger, const std::string& channel,
                                             const std::stop_token& cancel) {
  // The channel becomes part of a file name and address, so it is checked before either is built.
  if (!ReleaseFeed::IsValidName(channel)) throw Error(ErrorKind::Argument, "canal inválido: '" + channel + "'");
  std::string url = Index.FileUrl(ReleaseFeed::FileNameFor(channel));
  if (logger) logger("índice de " + url);
  std::string text = Downloader->DownloadString(url, {}, TimeoutMinutes, cancel);
  if (Trust) return FeedSignature::Verify(*Trust, *Downloader->Http(), url, channel, text, cancel);
  return ReleaseFeed::Parse(text);
}

void FeedUpdateSource::DownloadReleaseEntry(const UpdateLogger& logger, const ReleaseAsset& releaseEntry,
                                            const std::filesystem::path& localFile, const ProgressCallback& progress,
                                            const std::stop_token& cancel) {
  if (localFile.empty()) throw Error(ErrorKind::Argument, "localFile ausente");
  std::string url = Packages.FileUrl(releaseEntry.FileName);
  if (logger) logger("baixando " + releaseEntry.FileName + " de " + url);
  // The size stated in the feed is the upper limit: a longer body fails the download.
  Downloader->DownloadFile(url, localFile, progress, {}, TimeoutMinutes, cancel, releaseEntry.Size);
}

}  // namespace vellmar
