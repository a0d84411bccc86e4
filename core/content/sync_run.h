#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "content/delta_plan.h"
#include "content/folder_size_cache.h"
#include "content/install_state.h"
#include "content/object_downloader.h"
#include "content/recorded_files.h"
#include "content/sync_space.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// One sync run: brings a folder to a manifest. Holds the run-wide data that its parallel workers
/// share (classifiers, hashers, downloaders); used once.
class SyncRun {
 public:
  /// `http`, `manifest`, `options`, `log` and `cancel` must outlive the run; `log` is never empty.
  SyncRun(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options, const LogSink& log,
          const std::stop_token& cancel);

  /// Classifies, adopts, plans, downloads, prunes and records; see AssetSync::Sync.
  SyncResult Run();

 private:
  /// The manifest without the player's paths; none when it lists none of them (the run then uses
  /// the caller's manifest itself, which a copy of many files would cost megabytes for).
  static std::optional<AssetManifest> WithoutPlayerPaths(const AssetManifest& manifest, const SyncOptions& options,
                                                         const LogSink& log);

  std::filesystem::path FileOf(const std::string& path) const;

  /// A run that found the stored state complete for this version and changed none of its entries
  /// leaves the file alone: rewriting it would only renew its time stamp, at the price of a flush.
  void WriteFinalState();

  void LoadState();

  /// Reads the install state on the calling thread while another lists the folders: neither needs
  /// the other, and the state's text then reuses memory the calling thread already freed (the
  /// manifest's text) instead of fresh pages of another thread's heap.
  void ReadStateBesideListing();

  /// Lists every folder of the manifest once (see FolderSizeCache), for the lengths of its files;
  /// takes what it can from `survey` when given.
  void ListFolders(FolderSurvey* survey);

  /// Whether the folder finds a name whatever its letter case (SyncOptions::Case).
  bool IgnoresCase() const;

  /// In a folder that ignores case, renames each recorded file whose path the manifest now lists in
  /// another letter case to the manifest's case (folders on its way included), and moves its record
  /// with it, so that the classification finds it as it finds any recorded file. The folder is
  /// listed again when a name changed.
  void FollowLetterCase();

  /// Renames `from` to `to` (paths equal when case-folded) a name at a time, skipping folders in
  /// `renamed`, which it extends; false after logging when the system refuses.
  bool RenameToCase(const std::string& from, const std::string& to, std::unordered_set<std::string>& renamed);

  /// Sorts every manifest path into unchanged, to adopt and to fetch by the listed lengths and the
  /// recorded files.
  std::vector<std::string> Classify();

  /// Hashes files of the right length that the state does not know; matches join the state.
  void Adopt(const std::vector<std::string>& adopt);

  const ManifestEntry& Entry(const std::string& path) const;

  /// Notes the temporary file of an earlier attempt towards `path`, if any, with what it holds.
  void CountPartial(std::string_view path, const ManifestEntry& entry);

  /// Fails the run before any download when the folder's file system cannot take what the plan
  /// still has to write even one download at a time (SyncSpace): waiting for each file to hit the
  /// full disk helps nobody. On a nearly full disk it lowers m_downloaders to what fits.
  void EnsureSpace();

  /// The plan's files as SyncSpace counts them.
  std::vector<PlannedWrite> PlannedWrites() const;

  /// A run about to download into a folder whose state names a version first drops that version, so
  /// that a run killed before its first save cannot leave temporary files behind a state that
  /// claims a finished folder (which the next run would not search for them).
  void MarkUnfinished();

  bool IsForeign(std::string_view path) const;

  void Plan();

  std::string UrlOf(const std::string& path) const;

  /// Downloads the plan. A LocalDisk failure (the file system as a whole refuses writes) stops every
  /// download, since no file can be written anyway, and, like a cancellation, saves what is verified
  /// before the error propagates; a path that refuses access fails alone like any other file.
  void DownloadAll();

  /// Creates the folders of the plan once each (in parallel), instead of once per file. A folder
  /// that cannot be made is left to the downloads into it, which then report the failure per file.
  void MakeFolders();

  /// What the run knows of a download's place before its first attempt: its folder exists, and
  /// the folder's listing showed no temporary file of an earlier attempt.
  ObjectDownloader::Place KnownPlaceOf(const std::string& path) const;

  void DownloadOne(const std::string& path, const std::stop_token& token);

  /// Plans the files that can be updated from their older version: a store object of at least
  /// DeltaMinBytes with a signature and a file at its path that shares blocks with it. The scans
  /// of the older files run on the hashers, before the plan, so that the plan counts only the
  /// bytes that will be fetched. Any failure leaves the file to a plain download.
  void PrepareDeltas();

  /// Updates `path` from its older version when a plan exists; false when there is none or the
  /// attempt failed, which leaves the file to the plain download.
  bool TryDelta(const std::string& path, const ManifestEntry& entry, const std::stop_token& token);

  /// The state text of the files verified so far, without a version; safe while downloads run.
  std::string UnfinishedText();

  std::int64_t ElapsedMs() const;

  void Progress(bool final);

  void Report(const std::string& phase);

  /// Speed and time left need the bytes as they arrive: a few large files in flight (or a byte-rate
  /// limit shared by many) can take minutes before the next file is verified.
  void ReportBytes();

  void MaybeSave();

  void Collect();

  /// Files that left the manifest and, after a run without failures, every temporary file that is
  /// not itself a file of the manifest. Only safe paths outside the foreign folders are returned.
  std::vector<std::string> StalePaths() const;

  /// Every run that may leave temporary files ends with a state without a version: failed,
  /// cancelled and interrupted runs (a run drops the version before its first download). So when
  /// the stored state recorded this very version and nothing is fetched now, only an interrupted
  /// state write can have left one, beside the state at the top of the folder; the walk over the
  /// whole folder is spared then.
  void AddTemporaryFiles(std::vector<std::string>& paths) const;

  /// Adds the temporary files directly in `dir` that the manifest does not list to `paths`, and its
  /// subfolders that are not foreign to `below` unless that is null.
  void ListTemporaryFiles(const std::filesystem::path& dir, std::vector<std::filesystem::path>* below,
                          std::vector<std::string>& paths) const;

  std::string RelativeOf(const std::filesystem::path& full) const;

  bool IsForeignFolder(const std::filesystem::path& full) const;

  void DeleteStale();

  /// In a folder that ignores case, takes out of `stale` (and out of the record) every path that is
  /// one file with a path of the manifest: deleting it would delete that file.
  void ForgetCaseTwins(std::vector<std::string>& stale);

  std::string FailureMessage() const;

  using Clock = std::chrono::steady_clock;

  /// The folder's recorded files as the run keeps them, and what the stored state file said.
  struct RecordedState {
    explicit RecordedState(const ManifestTable& manifest) : Files(manifest) {}

    RecordedFiles Files;
    /// Guards Files while the downloads run.
    std::mutex Lock;
    /// The stored state recorded this very version.
    bool StoredComplete = false;
    /// The stored state recorded a version (any).
    bool StoredVersioned = false;
    /// Files differs from the stored file's.
    bool Changed = false;
  };

  /// The files to fetch, and what the run learned about them before the downloads start.
  struct FetchPlan {
    std::vector<std::string> Paths;
    /// Files updated from their older version, with their plans.
    std::map<std::string, DeltaPlan> Deltas;
    /// Paths with a temporary file of an earlier attempt, and what it holds towards the download (0
    /// when it is longer than the file and cannot be resumed).
    std::unordered_map<std::string, std::int64_t> Partial;
    /// Folders of the plan that could not be made.
    std::unordered_set<std::string_view> UnmadeFolders;
  };

  /// What the downloads did, counted by their workers at the same time.
  struct DownloadTally {
    /// Guards the two path queues and the refusal.
    std::mutex Lock;
    std::vector<std::string> FetchedPaths;
    std::vector<std::string> FailedPaths;
    FileRefusal FirstRefusal = FileRefusal::None;
    std::atomic<std::int32_t> Fetched{0};
    std::atomic<std::int32_t> Failed{0};
    /// Bytes received (less what failed attempts took back).
    std::atomic<std::int64_t> Downloaded{0};
  };

  /// The download phase's stopwatch, and the times (ms on it) of the last save, progress line and
  /// byte progress record.
  struct Pacing {
    Clock::time_point Start = Clock::now();
    std::atomic<std::int64_t> LastSave{0};
    std::atomic<std::int64_t> LastProgress{0};
    std::atomic<std::int64_t> LastBytesReport{0};
    /// An intermediate save runs.
    std::atomic<bool> Saving{false};
  };

  HttpClient& m_http;
  const std::optional<AssetManifest> m_filtered;
  /// The manifest the run brings the folder to: m_filtered when there is one, else the caller's.
  const AssetManifest& m_manifest;
  const SyncOptions& m_options;
  const LogSink& m_log;
  const std::stop_token& m_cancel;
  const std::filesystem::path m_dir;
  const std::string m_base;
  /// SyncOptions::Gate, or one of its own.
  const std::shared_ptr<RateGate> m_gate;
  SyncResult m_result;
  RecordedState m_state;
  FetchPlan m_plan;
  DownloadTally m_tally;
  Pacing m_pacing;
  /// Downloads in flight at once: the options' concurrency, or fewer where the disk is short.
  std::int32_t m_downloaders = 1;
  /// The folder's listing, made while classifying.
  std::optional<FolderSizeCache> m_sizes;
  /// The folder finds a name whatever its letter case.
  bool m_ignoresCase = false;
};

}  // namespace vellmar
