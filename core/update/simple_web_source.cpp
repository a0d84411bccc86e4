/*
 * Fetches release indexes and package files from one base URL by appending a name to it, and hands
 * the transfers to the shared downloader. Channel and file names are checked before they become
 * part of a URL; an index is then parsed directly or, once a trust is set, passed through
 * signature verification.
 */
#include "update/simple_web_source.h"

#include "base/error.h"
#include "update/feed_signature.h"

namespace vellmar {

namespace {

void RequireName(const std::string& name, const char* what) {
  if (!ReleaseFeed::IsValidName(name))
    throw Error(ErrorKind::Argument, std::string(what) + " inválido: '" + name + "'");
}

}  // namespace

SimpleWebSource::SimpleWebSource(std::string baseUrl, std::shared_ptr<FileDownloader> downloader)
    : m_baseUrl(std::move(baseUrl)), m_downloader(std::move(downloader)) {
  if (!m_baseUrl.ends_with('/')) m_baseUrl += '/';
}

ReleaseFeed SimpleWebSource::GetReleaseFeed(const UpdateLogger& logger, const std::string& channel,
                                            const std::stop_token& cancel) {
  RequireName(channel, "canal");
  std::string url = m_baseUrl + ReleaseFeed::FileNameFor(channel);
  if (logger) logger("índice de " + url);
  std::string text = m_downloader->DownloadString(url, {}, kTimeoutMinutes, cancel);
  // The check gets the text exactly as downloaded; the feed returned is the one it yields, and the
  // plain parse below is skipped.
  if (m_trust) return FeedSignature::Verify(*m_trust, *m_downloader->Http(), url, channel, text, cancel);
  return ReleaseFeed::Parse(text);
}

void SimpleWebSource::DownloadReleaseEntry(const UpdateLogger& logger, const ReleaseAsset& releaseEntry,
                                           const std::filesystem::path& localFile, const ProgressCallback& progress,
                                           const std::stop_token& cancel) {
  if (localFile.empty()) throw Error(ErrorKind::Argument, "localFile ausente");
  RequireName(releaseEntry.FileName, "nome de arquivo do feed");
  std::string url = m_baseUrl + releaseEntry.FileName;
  if (logger) logger("baixando " + releaseEntry.FileName + " de " + url);
  m_downloader->DownloadFile(url, localFile, progress, {}, kTimeoutMinutes, cancel, releaseEntry.Size);
}

}  // namespace vellmar
