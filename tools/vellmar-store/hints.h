#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace vellmar::store {

/// What a sync or verify was asked to do, for the hint that follows its failure.
struct HintContext {
  std::string Url;
  bool ChannelGiven = false;
  std::string Channel;
  bool CaFileGiven = false;
  /// The channels the store lists in its pointer folder; none when it could not be listed.
  std::optional<std::vector<std::string>> StoreChannels;
};

/// One line that says what to do after a common failure.
class Hints {
 public:
  /// The hint for `error`, or none. A manifest refused for names Windows cannot hold says how to
  /// publish it again; a certificate problem suggests --ca-file; a 404 of the flat folder's
  /// ".zd-manifest.json" without --channel says how to pick a channel; a 404 of a channel pointer, or a
  /// channel name the format refuses, lists the store's channels (or says the store does not list them).
  static std::optional<std::string> For(const std::exception& error, const HintContext& context);
  /// The hint for `error` as For gives it, with the store's channels from `listChannels` when the
  /// channel was unknown. Never throws: whatever fails on the way only costs the hint, so an error
  /// handler can call it without failing a second time.
  static std::optional<std::string> After(
      const std::exception& error, HintContext context,
      const std::function<std::optional<std::vector<std::string>>()>& listChannels) noexcept;
  /// Whether `error` is the 404 of a channel pointer or the refusal of the channel's name, for which
  /// the caller may list the channels.
  static bool IsUnknownChannel(const std::exception& error, const HintContext& context);
  /// The channels the store at `url` lists in its pointer folder ("channels/"), or none when the server
  /// does not list folders.
  static std::optional<std::vector<std::string>> ListChannels(HttpClient& http, const std::string& url);
  /// The channel names in a folder listing of the store's "channels/" (an HTML or JSON index page).
  static std::vector<std::string> ChannelsInListing(std::string_view listing);
  /// The option of `known` nearest to the mistyped `typed` (letters added, dropped, changed or swapped),
  /// when it is close enough to be what was meant.
  static std::optional<std::string> NearestOption(std::string_view typed, std::span<const std::string> known);
};

}  // namespace vellmar::store
