#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "content/signing_key.h"
#include "content/store_trust.h"
#include "net/http_client.h"
#include "update/release_feed.h"

namespace vellmar {

/// Signed update feeds: a release feed "releases.<channel>.json" with a statement sidecar
/// "releases.<channel>.json.sig" of type "feed", whose channel is the feed's channel, whose version
/// is the feed's newest full release ("" for a feed without one) and whose manifest value is the
/// SHA-256 of the feed's bytes.
class FeedSignature {
 public:
  /// The statement of `feedText` for `channel`.
  static SignedStatement StatementOf(std::string_view feedText, const std::string& channel, std::uint64_t serial,
                                     std::chrono::system_clock::time_point expires);

  /// Signs the feed file `feed` of `channel` with `keys` and writes its sidecar beside it (replacing
  /// the old one, whose serial + 1 becomes the new serial; the current time in seconds without one).
  /// The statement expires `validFor` from now (an Argument error when that is after
  /// StoreSignature::LatestExpiry). Gives the statement written. The way a release
  /// publishes its feed.
  static SignedStatement SignFeedFile(const std::filesystem::path& feed, const std::string& channel,
                                      std::span<const SigningKey> keys, std::chrono::seconds validFor);

  /// The feed of `feedText` fetched from `feedUrl`, once its sidecar passes every check of `trust`
  /// (the serial is then remembered for `feedUrl`). Refusals are "assinatura: " errors.
  static ReleaseFeed Verify(const StoreTrust& trust, HttpClient& http, const std::string& feedUrl,
                            const std::string& channel, std::string_view feedText, const std::stop_token& cancel);

  /// The version of the newest full release of `feed`, or "".
  static std::string NewestFullVersion(const ReleaseFeed& feed);
};

}  // namespace vellmar
