/*
 * Turns the error that ended a command into one line of advice, judging by the error's type, kind
 * and message and by the options in the context. For tests the cases in order and the first match
 * wins. After wraps it: for an unknown channel it first asks a callback for the store's channel
 * names, and it swallows exceptions so that a failing hint cannot hide the original error. Other
 * helpers extract channel names from a folder listing and find the known option nearest to a
 * mistyped one.
 */
#include "hints.h"

#include <algorithm>
#include <regex>
#include <set>

#include "base/error.h"
#include "base/text.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/windows_names.h"

namespace vellmar::store {

namespace {

bool Mentions(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Recognises certificate failures by words in the lower-cased message, so it depends on how the
// HTTP layer phrases them.
bool IsCertificateProblem(const std::exception& error) {
  if (KindOf(error) != ErrorKind::HttpRequest) return false;
  std::string text = ToLowerAscii(error.what());
  return Mentions(text, "certificate") || Mentions(text, "ssl peer") || Mentions(text, "issuer");
}

/// A missing `key`: 404, or the 403 of a store without list permission.
bool IsNotFoundOf(const std::exception& error, std::string_view key) {
  if (KindOf(error) != ErrorKind::NotFound) return false;
  return Mentions(error.what(), std::string(key) + ": HTTP 404") ||
         Mentions(error.what(), std::string(key) + ": HTTP 403");
}

/// Whether `channel` is empty (the default pointer) or a name the store format accepts.
bool IsChannelName(const std::string& channel) { return channel.empty() || AssetChannel::IsName(channel); }

/// Optimal string alignment distance: an edit is one letter added, dropped, changed or two swapped.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits that turn the first i letters of `a` into the first j of `b`.
  // Against an empty text that is simply the other length, which fills the first row and column.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Counts two swapped neighbours as one edit: "chanenl" is 1 away from "channel", where the
      // three plain edits would need 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> Hints::For(const std::exception& error, const HintContext& context) {
  if (dynamic_cast<const UnsafeNamesError*>(&error)) {
    return "hint: this version lists names that Windows cannot hold (it was published with --allow-windows-unsafe); "
           "publish it again with those files renamed";
  }
  if (IsCertificateProblem(error) && !context.CaFileGiven) {
    return "hint: the server's certificate is not trusted; if the store uses its own certificate authority, "
           "pass it with --ca-file FILE.pem";
  }
  // Reached only with a --ca-file given, since the case above has returned otherwise.
  if (IsCertificateProblem(error)) {
    return "hint: the server's certificate is not signed by the authority in --ca-file, or names another host";
  }
  if (!context.ChannelGiven && IsNotFoundOf(error, ".zd-manifest.json")) {
    return "hint: " + context.Url +
           " has no flat-folder manifest (.zd-manifest.json); if it is a store, pick a channel with --channel NAME, "
           "or --channel \"\" for the store's default pointer (current.json)";
  }
  // Must come before the general case below, which would report a malformed name as a channel that
  // is merely absent.
  if (IsUnknownChannel(error, context) && !IsChannelName(context.Channel)) {
    std::string what =
        "hint: \"" + context.Channel + "\" is no channel name (1 to 64 lowercase letters, digits and \"-\")";
    // No value means the channels could not be listed; an empty list means the listing was read
    // and held none. The two get different wording.
    if (!context.StoreChannels) return what + ", and the store does not list its channels";
    if (context.StoreChannels->empty()) return what + "; the store lists no channels";
    return what + "; the store's channels: " + Join(*context.StoreChannels, ", ");
  }
  if (IsUnknownChannel(error, context)) {
    std::string name = context.Channel.empty() ? "the default pointer (current.json)" : "channel " + context.Channel;
    if (!context.StoreChannels) return "hint: the store has no " + name + ", and it does not list its channels";
    if (context.StoreChannels->empty()) return "hint: the store has no " + name + "; it lists no channels";
    return "hint: the store has no " + name + "; its channels: " + Join(*context.StoreChannels, ", ");
  }
  return std::nullopt;
}

std::optional<std::string> Hints::After(
    const std::exception& error, HintContext context,
    const std::function<std::optional<std::vector<std::string>>()>& listChannels) noexcept {
  // The function is noexcept, so an exception escaping from the callback or from building the text
  // would terminate the program.
  try {
    // The callback runs only for an unknown channel, so other errors cost no extra listing. The
    // context is a by-value copy, so filling it leaves the caller's untouched.
    if (IsUnknownChannel(error, context)) context.StoreChannels = listChannels();
    return For(error, context);
  } catch (...) {
    return std::nullopt;
  }
}

bool Hints::IsUnknownChannel(const std::exception& error, const HintContext& context) {
  if (!context.ChannelGiven) return false;
  // A name the format refuses has no pointer key to look for: forming one would throw again.
  if (!IsChannelName(context.Channel)) return KindOf(error) == ErrorKind::Format;
  return IsNotFoundOf(error, AssetChannel::PointerKey(context.Channel));
}

std::optional<std::vector<std::string>> Hints::ListChannels(HttpClient& http, const std::string& url) {
  try {
    std::string listing =
        AssetSync::FetchTextOnce(http, AssetSync::BaseUri(url) + "channels/", "channels/", std::stop_token());
    return ChannelsInListing(listing);
  } catch (const std::exception&) {
    // A failed request gives no value rather than an empty list, which would claim that the store
    // has no channels.
    return std::nullopt;
  }
}

std::vector<std::string> Hints::ChannelsInListing(std::string_view listing) {
  // Links or names of the form NAME.json, as nginx, Apache and object stores list a folder.
  static const std::regex kName(R"re((?:^|[^A-Za-z0-9_.-])([a-z0-9][a-z0-9-]{0,63})\.json(?=["'<\s]|$))re");
  // The set sorts the names and drops repeats: an index line such as <a
  // href="beta.json">beta.json</a> matches twice but gives one "beta".
  std::set<std::string> names;
  std::string text(listing);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it) {
    // The pattern only finds candidates; IsName has the final say on what counts as a channel.
    if (AssetChannel::IsName((*it)[1].str())) names.insert((*it)[1].str());
  }
  return {names.begin(), names.end()};
}

std::optional<std::string> Hints::NearestOption(std::string_view typed, std::span<const std::string> known) {
  std::optional<std::string> best;
  std::size_t bestDistance = 0;
  for (const auto& option : known) {
    std::size_t distance = EditDistance(typed, option);
    // The strict comparison keeps the earlier of two equally near options.
    if (!best || distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  }
  // Close enough: a couple of slips, fewer for short names.
  std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, typed.size() / 4));
  // Up to 7 typed characters allow 1 edit, 8 to 11 allow 2, and 12 or more allow 3. An exact match
  // gives none, as there is nothing to correct.
  if (!best || bestDistance == 0 || bestDistance > allowed) return std::nullopt;
  return best;
}

}  // namespace vellmar::store
