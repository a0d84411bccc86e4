#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/file_refusal.h"
#include "content/asset_manifest.h"
#include "content/content_run_options.h"
#include "content/install_state.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "net/connection_warmup.h"
#include "net/http_client.h"

namespace vellmar {

class FolderSurvey;
class StoreTrust;

/// What a sync run did; returned at the end and carried by SyncException.
struct SyncResult {
  std::string Version;
  std::vector<std::string> FetchedPaths;
  std::int64_t TotalBytes = 0;
  std::int64_t DownloadedBytes = 0;
  std::int64_t FetchBytes = 0;
  std::int32_t Files = 0;
  std::int32_t Unchanged = 0;
  std::int32_t Adopted = 0;
  std::int32_t Fetched = 0;
  std::int32_t Deleted = 0;
  std::int32_t Failed = 0;
  std::int32_t ToFetch = 0;
  /// Why the system refused the first failed file that it refused for a known reason (a file in use, a
  /// read-only file, a name the system cannot hold); None when no failure was such a refusal.
  FileRefusal FailedRefusal = FileRefusal::None;

  bool operator==(const SyncResult&) const = default;
};

/// A sync run that finished with failed files (kind Sync; the verified ones are recorded), or that
/// stopped before its first download because the folder's disk cannot take the plan (kind
/// LocalDisk).
/// The figures of a run that stopped because the folder's disk has too little free space.
struct SpaceShortage {
  /// The free space the plan needs (SyncSpace::Needed).
  std::int64_t NeededBytes = 0;
  std::int64_t FreeBytes = 0;

  bool operator==(const SpaceShortage&) const = default;
};

class SyncException : public Error {
 public:
  SyncException(const std::string& message, SyncResult result, ErrorKind kind = ErrorKind::Sync)
      : Error(kind, message), m_result(std::move(result)) {}
  /// A LocalDisk failure raised before any download because the plan does not fit on the disk.
  SyncException(const std::string& message, SyncResult result, SpaceShortage shortage)
      : Error(ErrorKind::LocalDisk, message), m_result(std::move(result)), m_shortage(shortage) {}
  const SyncResult& Result() const { return m_result; }
  /// The space figures when the run failed for want of disk space; none otherwise.
  const std::optional<SpaceShortage>& Shortage() const { return m_shortage; }

 private:
  SyncResult m_result;
  std::optional<SpaceShortage> m_shortage;
};

/// How the names in a synchronized folder compare.
enum class FolderCase {
  /// The run asks the folder once (platform::IgnoresLetterCase).
  Probe,
  /// "Readme.txt" and "README.txt" are two files.
  Exact,
  /// "Readme.txt" and "README.txt" are one file.
  Ignored,
};

/// How to run one sync. Receivers may be called from worker threads at the same time.
struct SyncOptions : ContentRunOptions {
  SyncOptions() : ContentRunOptions(/*concurrency=*/32) {}

  std::string Url;
  /// Store channel; none reads a flat folder (".zd-manifest.json"), "" the store's default pointer.
  std::optional<std::string> Channel;
  std::optional<AssetManifest> Manifest;
  /// A listing of Dir started before the manifest was at hand (AssetSync::StartSurvey); the run
  /// takes the folders it needs from it. Nothing may have written into Dir since it started.
  std::shared_ptr<FolderSurvey> Survey;
  /// Relative folders below Dir that another sync owns (letter case ignored): never searched for
  /// temporary files, pruned or recorded.
  std::vector<std::string> ForeignFolders;
  double RequestsPerSecond = 150;
  /// The pacing of the run's requests when they share it with requests that went before (a
  /// WarmUp's); none = a gate of RequestsPerSecond of the run's own.
  std::shared_ptr<RateGate> Gate;
  std::int32_t ProgressEveryMs = 5000;
  std::int32_t SaveEveryMs = 10000;
  /// Store objects of at least this many bytes whose older version is in the folder are updated
  /// from it with their block signature and ranged requests when the store has one; 0 = never.
  std::int64_t DeltaMinBytes = std::int64_t{8} << 20;
  /// In a folder that ignores letter case, a recorded path that the manifest now lists in another
  /// case is renamed to that case, and one that is the same file as a listed path is never deleted.
  FolderCase Case = FolderCase::Probe;
};

/// The content store's operations as callers use them: the transport (StoreTransport) and object
/// downloads (ObjectDownloader) of its bases, manifest fetches, sync runs (SyncRun) and the
/// folder's install state.
class AssetSync : public StoreTransport, public ObjectDownloader {
 public:
  /// A sync with the manifest of `options` or, when none, the one fetched from Url (Channel
  /// given: the store's channel pointer, else a flat folder); an own client when Http is none.
  static SyncResult RunAsync(const SyncOptions& options);
  /// Starts listing `dir` for a sync run to come (SyncOptions::Survey), so that the listing goes on
  /// while the caller fetches the manifest.
  static std::shared_ptr<FolderSurvey> StartSurvey(const std::filesystem::path& dir);
  /// Opens connections to a channel store for the `downloads` in flight of a sync into `dir` while
  /// the caller fetches the pointer and the manifest (ConnectionWarmup: as many as the downloads and
  /// the client allow, but the one those fetches take; requests for the pointer, paced by `gate`,
  /// which the run then takes as SyncOptions::Gate: warm-up and downloads share one request rate,
  /// and the warm-up's pointer requests count against it). Only for a new
  /// install, into a folder that is missing or empty: a folder with files is mostly up to date or
  /// adopted by hashing, and its run would open connections for nothing. None then, or when the
  /// address or channel is not valid.
  static std::unique_ptr<ConnectionWarmup> WarmUp(HttpClient& http, std::shared_ptr<RateGate> gate,
                                                  const std::string& storeUrl, const std::string& channel,
                                                  const std::filesystem::path& dir, std::int32_t downloads);
  static AssetManifest FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel);
  static AssetManifest FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                 const std::string& channel, const std::stop_token& cancel);
  /// The fetches above when `trust` is none; with a trust, the manifest is only returned when its
  /// statement sidecar passes every check (SignedManifest), and a refusal is an "assinatura: " error.
  static AssetManifest FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel,
                                          const StoreTrust* trust);
  static AssetManifest FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                 const std::string& channel, const std::stop_token& cancel,
                                                 const StoreTrust* trust);
  /// Brings `options.Dir` to `manifest` (one SyncRun); `log` is never empty here.
  static SyncResult Sync(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options,
                         const LogSink& log, const std::stop_token& cancel);
  /// Removes the folders that deleting `paths` left empty, deepest first. Paths that are not safe
  /// relative paths are ignored: nothing outside `dir` is ever removed.
  static void RemoveEmptyParents(const std::filesystem::path& dir, std::span<const std::string> paths);

  /// The kind's short name, ": " and the message (vellmar::ErrorText).
  static std::string ErrorText(const std::exception& error);

  // The folder's install state (InstallState).

  static std::optional<InstallState> ReadState(const std::filesystem::path& dir);
  static void WriteState(const std::filesystem::path& dir, const std::optional<std::string>& version,
                         const InstallState::FileMap& files, StateDurability durability = StateDurability::FlushFirst);
  static void RecordVerified(const std::filesystem::path& dir,
                             std::span<const std::pair<std::string, std::string>> pairs);
};

}  // namespace vellmar
