/*
 * Writes and checks the signed statement that accompanies a release feed. Signing and verifying
 * both rest on the hash of the feed's exact text and on NewestFullVersion, so a change to how that
 * version is chosen or printed makes statements signed earlier disagree with their feeds.
 */
#include "update/feed_signature.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "platform/atomic_file.h"

namespace vellmar {

SignedStatement FeedSignature::StatementOf(std::string_view feedText, const std::string& channel, std::uint64_t serial,
                                           std::chrono::system_clock::time_point expires) {
  return {"feed",
          channel,
          NewestFullVersion(ReleaseFeed::Parse(feedText)),
          Sha256::Of(feedText),
          serial,
          StoreSignature::FormatTime(expires)};
}

SignedStatement FeedSignature::SignFeedFile(const std::filesystem::path& feed, const std::string& channel,
                                            std::span<const SigningKey> keys, std::chrono::seconds validFor) {
  const auto now = std::chrono::system_clock::now();
  std::filesystem::path sidecar = feed;
  sidecar += std::string(StoreSignature::kSuffix);
  std::optional<std::string> text = ReadWholeFile(feed);
  if (!text) throw Error(ErrorKind::NotFound, "feed ilegível: " + PathToUtf8(feed));
  std::optional<std::chrono::system_clock::time_point> expires = StoreSignature::ExpiryAfter(now, validFor);
  if (!expires) throw Error(ErrorKind::Argument, "validade longa demais: " + std::to_string(validFor.count()) + " s");
  // The old sidecar is read for its serial before the replacement below. Whatever throws up to the
  // signing leaves the old sidecar in place.
  SignedStatement statement =
      StatementOf(*text, channel, StoreSignature::NextSerial(ReadWholeFile(sidecar), now), *expires);
  AtomicFile::ReplaceWithSuffix(sidecar, StoreSignature::Sign(statement, keys), ".tmp");
  return statement;
}

ReleaseFeed FeedSignature::Verify(const StoreTrust& trust, HttpClient& http, const std::string& feedUrl,
                                  const std::string& channel, std::string_view feedText,
                                  const std::stop_token& cancel) {
  // The order matters: the statement is admitted first, the text is matched against it before
  // being parsed, and the serial is remembered last, so a refused feed does not change what is
  // remembered.
  SignedStatement statement = trust.Admit(http, feedUrl, {"feed", channel, std::nullopt}, cancel);
  StoreSignature::RequireDocument(statement, feedText);
  ReleaseFeed feed = ReleaseFeed::Parse(feedText);
  StoreSignature::RequireVersion(statement, NewestFullVersion(feed));
  trust.Remember(feedUrl, statement);
  return feed;
}

std::string FeedSignature::NewestFullVersion(const ReleaseFeed& feed) {
  const ReleaseAsset* newest = nullptr;
  for (const ReleaseAsset& asset : feed.Assets) {
    // Deltas are ignored: full 1.1.0, full 1.2.0 and delta 1.3.0 give "1.2.0". Of equal versions
    // the first stays.
    if (asset.Type == ReleaseAssetType::Full && (!newest || newest->Version < asset.Version)) newest = &asset;
  }
  return newest ? newest->Version.ToString() : "";
}

}  // namespace vellmar
