/*
 * Brings a folder in line with a manifest, which is either handed in or fetched from a store. For
 * a fetched one, RunAsync starts the folder survey and, for a channel, the connection warm-up
 * before it requests the manifest, so that waiting time is used; Sync then gives everything to a
 * SyncRun. The calls return their results directly, so the caller waits in spite of the Async
 * names. The remaining methods tidy up empty folders or pass install state on to InstallState.
 */
#include "content/asset_sync.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "content/asset_channel.h"
#include "content/folder_survey.h"
#include "content/signed_manifest.h"
#include "content/sync_run.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/system_info.h"

namespace vellmar {

namespace {

/// A folder that does not exist or holds nothing; false when it cannot be read.
bool IsMissingOrEmpty(const std::filesystem::path& dir) {
  std::error_code error;
  std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(dir, error, platform::ListSizes::Skip);
  if (!error) return entries.empty();
  // The listing's error is the system's own code, which on Windows compares equal to no portable one.
  std::error_code lookup;
  // Tells a missing folder from one that could not be looked up: a failed lookup gives false, so
  // an unreadable folder is not taken for an empty one.
  return !platform::Exists(dir, lookup) && !lookup;
}

}  // namespace

SyncResult AssetSync::RunAsync(const SyncOptions& options) {
  LogSink log = options.Log ? options.Log : [](const std::string&) {};
  // A client given by the caller is reused; otherwise one is created for this call, sized by its
  // Concurrency.
  std::shared_ptr<HttpClient> http =
      options.Http ? options.Http : CreateHttpClient(options.Concurrency, options.ClientOptions);
  // A manifest handed in is used where it is: a copy of a large one costs megabytes.
  if (options.Manifest) return Sync(*http, *options.Manifest, options, log, options.Cancel);
  // Works on a copy, because the survey and gate are filled in here and the caller's options are
  // const. Values the caller has already set are kept.
  SyncOptions surveyed = options;
  if (!surveyed.Survey) surveyed.Survey = StartSurvey(options.Dir);
  // The same gate goes to the warm-up and, through the options, to Sync, so it has to exist before
  // either starts.
  if (!surveyed.Gate) surveyed.Gate = std::make_shared<RateGate>(options.RequestsPerSecond);
  // Held in a local, so the warm-up object outlives both the manifest fetch and Sync and is
  // destroyed when this function returns.
  std::unique_ptr<ConnectionWarmup> warmup =
      options.Channel ? WarmUp(*http, surveyed.Gate, options.Url, *options.Channel, options.Dir, options.Concurrency)
                      : nullptr;
  AssetManifest manifest = options.Channel
                               ? FetchChannelManifestAsync(*http, options.Url, *options.Channel, options.Cancel)
                               : FetchManifestAsync(*http, options.Url, options.Cancel);
  return Sync(*http, manifest, surveyed, log, options.Cancel);
}

// The path is made absolute at once, so a later change of the working directory does not redirect
// the survey. With 8 usable processors the count is 7; with 1 it stays 1 instead of dropping to 0.
std::shared_ptr<FolderSurvey> AssetSync::StartSurvey(const std::filesystem::path& dir) {
  // One core stays with the caller, who fetches and parses the manifest meanwhile.
  return std::make_shared<FolderSurvey>(std::filesystem::absolute(dir), std::max(1, platform::UsableProcessors() - 1));
}

std::unique_ptr<ConnectionWarmup> AssetSync::WarmUp(HttpClient& http, std::shared_ptr<RateGate> gate,
                                                    const std::string& storeUrl, const std::string& channel,
                                                    const std::filesystem::path& dir, std::int32_t downloads) {
  // Limited by both the wanted downloads and the client: 32 downloads on a client with 16
  // connections give 16. One is left for the manifest request, so 15 are warmed up, and below 2
  // nothing remains to warm.
  int connections = std::min(downloads, http.MaxConnections());
  if (connections < 2 || !IsMissingOrEmpty(dir)) return nullptr;
  std::string url;
  try {
    url = BaseUri(storeUrl) + AssetChannel::PointerKey(channel);
  } catch (const std::exception&) {
    return nullptr;  // the fetch itself reports it
  }
  return std::make_unique<ConnectionWarmup>(http, std::move(gate), std::move(url), connections - 1);
}

AssetManifest AssetSync::FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel) {
  return AssetManifest::Parse(FetchTextAsync(http, BaseUri(url), ".zd-manifest.json", cancel));
}

AssetManifest AssetSync::FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                   const std::string& channel, const std::stop_token& cancel) {
  std::string base = BaseUri(storeUrl);
  // Two requests in a fixed order: the manifest's key is known only once the pointer has been
  // parsed and checked.
  std::string pointer = FetchTextAsync(http, base, AssetChannel::PointerKey(channel), cancel);
  ChannelPointer parsed = AssetChannel::ParsePointer(pointer, channel);
  return AssetManifest::Parse(FetchTextAsync(http, base, parsed.ManifestKey, cancel));
}

AssetManifest AssetSync::FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel,
                                            const StoreTrust* trust) {
  // Without a trust object the plain fetch is used; with one, the whole fetch is left to
  // SignedManifest. The channel overload below chooses in the same way.
  if (!trust) return FetchManifestAsync(http, url, cancel);
  return SignedManifest::FetchFlat(*trust, http, BaseUri(url), cancel);
}

AssetManifest AssetSync::FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                   const std::string& channel, const std::stop_token& cancel,
                                                   const StoreTrust* trust) {
  if (!trust) return FetchChannelManifestAsync(http, storeUrl, channel, cancel);
  return SignedManifest::FetchChannel(*trust, http, BaseUri(storeUrl), channel, cancel);
}

SyncResult AssetSync::Sync(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options,
                           const LogSink& log, const std::stop_token& cancel) {
  return SyncRun(http, manifest, options, log, cancel).Run();
}

// Removes the folders above the given file paths when they are empty. `dir` itself is never a
// candidate, since the collected names are non-empty paths below it.
void AssetSync::RemoveEmptyParents(const std::filesystem::path& dir, std::span<const std::string> paths) {
  std::set<std::string> folders;
  for (const auto& path : paths) {
    // Only a safe relative path stays inside `dir` when joined to it.
    if (!AssetManifest::IsSafePath(path)) continue;
    // Walks up one "/" at a time: "a/b/c.txt" adds "a/b" and then "a". The set keeps a folder
    // shared by many files from being tried repeatedly.
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      folders.insert(path.substr(0, slash));
    }
  }
  std::vector<std::string> deepestFirst(folders.begin(), folders.end());
  // More slashes means deeper. "a/b" has to go before "a", because "a" can become empty only after
  // its child is removed.
  std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const auto& folder : deepestFirst) {
    std::error_code error;
    std::filesystem::path full = dir / PathFromUtf8(folder);
    if (platform::IsDirectory(full, error) && platform::IsEmptyDirectory(full, error) && !error) {
      // A failed removal is ignored and the loop goes on; the folder simply stays.
      platform::Remove(full, error);
    }
  }
}

// The `vellmar::` qualifier is needed: the bare name would find this member and call itself
// without end.
std::string AssetSync::ErrorText(const std::exception& error) { return vellmar::ErrorText(error); }

std::optional<InstallState> AssetSync::ReadState(const std::filesystem::path& dir) { return InstallState::Read(dir); }

void AssetSync::WriteState(const std::filesystem::path& dir, const std::optional<std::string>& version,
                           const InstallState::FileMap& files, StateDurability durability) {
  InstallState::Write(dir, version, files, durability);
}

void AssetSync::RecordVerified(const std::filesystem::path& dir,
                               std::span<const std::pair<std::string, std::string>> pairs) {
  InstallState::RecordVerified(dir, pairs);
}

}  // namespace vellmar
