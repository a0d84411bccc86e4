#pragma once

#include <stop_token>
#include <string>

#include "content/asset_manifest.h"
#include "content/store_trust.h"
#include "net/http_client.h"

namespace vellmar {

/// Manifest fetches of a launcher that requires signatures. Statements are checked before the
/// manifest is fetched, the manifest's text (as StoreTransport::FetchTextAsync decodes it) must hash to
/// the signed value before it is parsed, and the serial is remembered only once all checks passed.
class SignedManifest {
 public:
  /// The manifest of `channel` of the store at `baseUrl` (ending in "/"); the pointer's sidecar
  /// must be of type "channel", name the channel ("" for the default pointer) and the pointer's
  /// version.
  static AssetManifest FetchChannel(const StoreTrust& trust, HttpClient& http, const std::string& baseUrl,
                                    const std::string& channel, const std::stop_token& cancel);
  /// The ".zd-manifest.json" of the flat folder at `baseUrl`; its sidecar must be of type "flat"
  /// with channel "" and the manifest's own version.
  static AssetManifest FetchFlat(const StoreTrust& trust, HttpClient& http, const std::string& baseUrl,
                                 const std::stop_token& cancel);
};

}  // namespace vellmar
