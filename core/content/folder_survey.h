#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/fanned_threads.h"
#include "base/string_hash.h"
#include "platform/folder_listing.h"

namespace vellmar {

/// A listing of a folder tree made while the caller still waits for the manifest that says which
/// folders it needs: from construction on, worker threads list the root and every folder found
/// below it (never through a link). Once the needed folders are known, Take narrows the walk to
/// them and hands their listings over, so a run that lists its folders for their lengths finds most
/// of that work done.
///
/// The listings show the tree as it was during the walk: nothing may write into the tree between
/// the start and Take that the caller would need to see.
class FolderSurvey {
 public:
  /// Entries held before Take at most, about 10 MB: a folder that turns out to hold far more than
  /// the game (a drive's root, say) is not walked whole while a slow line brings the manifest.
  static constexpr std::size_t kEntryBudget = 200'000;

  /// Starts walking `root` on `threads` threads (at least one). Once the listings hold
  /// `entryBudget` entries, the walk waits for Take to say which folders are worth the rest.
  FolderSurvey(std::filesystem::path root, int threads, std::size_t entryBudget = kEntryBudget);
  /// Stops the walk where it is and waits for its threads.
  ~FolderSurvey();
  FolderSurvey(const FolderSurvey&) = delete;
  FolderSurvey& operator=(const FolderSurvey&) = delete;

  const std::filesystem::path& Root() const { return m_root; }

  /// Lets the walk list only `folders` (relative to the root, "/" separated, "" the root itself)
  /// and the folders above them, on up to `maxParallel` threads from now on (the caller waits
  /// instead of fetching), waits for it to end, and moves out the listings it made of `folders`.
  /// A needed folder the walk did not reach (missing, behind a link, or spelled in another letter
  /// case than on disk) is absent from the answer: the caller lists it itself. Call once.
  StringMap<std::optional<platform::FolderListing>> Take(const std::vector<std::string_view>& folders, int maxParallel);

 private:
  void AddWorkers(int count);
  void Work();
  /// Waits for the next folder to list; none when the walk is over or stopped.
  std::optional<std::string> NextFolder();
  enum class Outcome { Listed, Unlisted };
  /// Records a folder's listing (none: it could not be opened as a folder) and queues the folders
  /// found in it; an Unlisted folder is left for the caller.
  void Listed(const std::string& folder, std::optional<platform::FolderListing> listing, Outcome outcome);
  void Join();

  const std::filesystem::path m_root;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_pending;
  int m_busy = 0;
  const std::size_t m_entryBudget;
  std::size_t m_entries = 0;
  bool m_stop = false;
  /// Once Take narrowed the walk: the folders it may still list.
  std::optional<std::unordered_set<std::string, StringHash, std::equal_to<>>> m_allowed;
  StringMap<std::optional<platform::FolderListing>> m_listed;
  /// Workers planned so far, started or not.
  int m_planned = 0;
  /// The workers of the construction, fanned out so that the caller goes on to fetch the manifest
  /// instead of paying for each thread's creation.
  std::optional<FannedThreads> m_first;
  /// Workers the caller added in Take.
  std::vector<std::thread> m_workers;
};

}  // namespace vellmar
