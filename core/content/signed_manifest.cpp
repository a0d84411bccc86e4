/*
 * Fetches and parses a store's manifest under a signed statement, by channel or from a flat
 * folder. Both ways admit the statement first, then match the fetched text to it, parse, and
 * remember the statement under the URL it was admitted for. The channel way reads a pointer
 * beforehand, which supplies the manifest's key and the version the statement is checked against.
 */
#include "content/signed_manifest.h"

#include "content/asset_channel.h"
#include "content/store_transport.h"

namespace vellmar {

namespace {

constexpr const char* kFlatManifestKey = ".zd-manifest.json";

}  // namespace

AssetManifest SignedManifest::FetchChannel(const StoreTrust& trust, HttpClient& http, const std::string& baseUrl,
                                           const std::string& channel, const std::stop_token& cancel) {
  const std::string pointerKey = AssetChannel::PointerKey(channel);
  const std::string pointerUrl = baseUrl + pointerKey;
  ChannelPointer pointer =
      AssetChannel::ParsePointer(StoreTransport::FetchTextAsync(http, baseUrl, pointerKey, cancel), channel);
  SignedStatement statement = trust.Admit(http, pointerUrl, {"channel", channel, pointer.Version}, cancel);
  std::string text = StoreTransport::FetchTextAsync(http, baseUrl, pointer.ManifestKey, cancel);
  StoreSignature::RequireDocument(statement, text);
  AssetManifest manifest = AssetManifest::Parse(text);
  trust.Remember(pointerUrl, statement);
  return manifest;
}

AssetManifest SignedManifest::FetchFlat(const StoreTrust& trust, HttpClient& http, const std::string& baseUrl,
                                        const std::stop_token& cancel) {
  const std::string manifestUrl = baseUrl + kFlatManifestKey;
  // No version is expected yet, because no pointer names one here; RequireVersion compares it
  // below, once the manifest is parsed.
  SignedStatement statement = trust.Admit(http, manifestUrl, {"flat", "", std::nullopt}, cancel);
  std::string text = StoreTransport::FetchTextAsync(http, baseUrl, kFlatManifestKey, cancel);
  StoreSignature::RequireDocument(statement, text);
  AssetManifest manifest = AssetManifest::Parse(text);
  StoreSignature::RequireVersion(statement, manifest.Version());
  trust.Remember(manifestUrl, statement);
  return manifest;
}

}  // namespace vellmar
