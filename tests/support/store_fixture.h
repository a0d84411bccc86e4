#pragma once

#include <map>
#include <string>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "support/store_server.h"

namespace vellmar::test {

/// Relative path → file content.
using Files = std::map<std::string, std::string>;

/// The manifest document that lists `files`.
std::string ManifestJson(const std::string& version, const Files& files);

/// Publishes `files` as `version` of `channel` under `prefix` ("/store/") of the server's memory:
/// objects, manifest and pointer. Returns the manifest.
AssetManifest PutStore(StoreServer& server, const std::string& prefix, const std::string& channel,
                       const std::string& version, const Files& files);

/// Publishes `files` as a flat folder under `prefix`: each file under its own path plus ".zd-manifest.json".
AssetManifest PutFlat(StoreServer& server, const std::string& prefix, const std::string& version, const Files& files);

/// Sync options against `server` with fast retries, collecting log lines into `log`.
SyncOptions FastOptions(const StoreServer& server, const std::string& prefix, const std::filesystem::path& dir,
                        std::vector<std::string>& log);

/// A deterministic pseudo-random content of `size` bytes.
std::string Content(std::size_t size, unsigned seed);

}  // namespace vellmar::test
