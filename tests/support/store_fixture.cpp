/*
 * Builds content for a StoreServer and the options to sync from it. ManifestJson lists each file's
 * size and SHA-256; PutStore and PutFlat upload the files with that manifest in two layouts and
 * return it parsed from the very text they served. FastOptions points a sync at the same prefix,
 * and Content makes repeatable file bytes.
 */
#include "support/store_fixture.h"

#include <mutex>

#include "base/json.h"
#include "base/sha256.h"
#include "content/asset_channel.h"

namespace vellmar::test {

std::string ManifestJson(const std::string& version, const Files& files) {
  JsonValue entries = JsonValue::Object();
  for (const auto& [path, content] : files) {
    JsonValue entry = JsonValue::Object();
    entry.Add("size", JsonValue::Number(static_cast<std::int64_t>(content.size())));
    entry.Add("sha256", JsonValue::String(Sha256::Of(content)));
    entries.Add(path, std::move(entry));
  }
  JsonValue root = JsonValue::Object();
  root.Add("version", JsonValue::String(version));
  root.Add("created", JsonValue::String("2026-01-01T00:00:00Z"));
  root.Add("files", std::move(entries));
  return JsonWriter::Compact(root);
}

AssetManifest PutStore(StoreServer& server, const std::string& prefix, const std::string& channel,
                       const std::string& version, const Files& files) {
  // Objects are keyed by their hash, so files with equal content share one object. The pointer
  // goes up last, when everything it leads to is already there.
  for (const auto& [path, content] : files) server.Put(prefix + AssetChannel::ObjectKey(Sha256::Of(content)), content);
  std::string manifest = ManifestJson(version, files);
  std::string manifestKey = AssetChannel::ManifestKey(version, channel);
  server.Put(prefix + manifestKey, manifest);
  JsonValue pointer = JsonValue::Object();
  pointer.Add("version", JsonValue::String(version));
  // The key is stored without prefix, although the manifest itself is served under it.
  pointer.Add("manifest", JsonValue::String(manifestKey));
  server.Put(prefix + AssetChannel::PointerKey(channel), JsonWriter::Compact(pointer));
  return AssetManifest::Parse(manifest);
}

AssetManifest PutFlat(StoreServer& server, const std::string& prefix, const std::string& version, const Files& files) {
  for (const auto& [path, content] : files) server.Put(prefix + path, content);
  std::string manifest = ManifestJson(version, files);
  server.Put(prefix + ".zd-manifest.json", manifest);
  return AssetManifest::Parse(manifest);
}

SyncOptions FastOptions(const StoreServer& server, const std::string& prefix, const std::filesystem::path& dir,
                        std::vector<std::string>& log) {
  SyncOptions options;
  // BaseUrl ends with a slash and prefix starts with one, so the first character is dropped:
  // "/store/" adds "store/". An empty prefix would make substr throw.
  options.Url = server.BaseUrl() + prefix.substr(1);
  options.Dir = dir;
  options.RequestsPerSecond = 0;
  options.Concurrency = 8;
  options.Retries = 2;
  options.RetryDelayMs = 1;
  options.ClientOptions.CaPem = server.CaPem();
  // std::function may be copied, and the shared pointer gives all copies the same mutex. log is
  // held by reference and must outlive the options.
  auto lock = std::make_shared<std::mutex>();
  options.Log = [&log, lock](const std::string& line) {
    std::lock_guard guard(*lock);
    log.push_back(line);
  };
  return options;
}

std::string Content(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    // With seed 0 the state goes from 1 to 1015568748, and the first byte is 60.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace vellmar::test
