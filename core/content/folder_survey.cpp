/*
 * Walks a folder tree on several threads that share a stack of pending folders under one mutex.
 * Each worker loops in Work: NextFolder pops a folder, the listing is read without the lock, and
 * Listed stores it and pushes the subfolders. The walk is over when nothing is pending and m_busy
 * is 0. Take sets m_allowed, which both narrows the walk and lifts the budget pause, then joins
 * the workers and moves the results out.
 */
#include "content/folder_survey.h"

#include <algorithm>

#include "base/paths.h"

namespace vellmar {

FolderSurvey::FolderSurvey(std::filesystem::path root, int threads, std::size_t entryBudget)
    : m_root(std::move(root)), m_entryBudget(entryBudget) {
  // The empty string is the root. It is queued before the workers start, since a worker that finds
  // nothing pending and nobody busy leaves.
  m_pending.emplace_back();
  m_planned = std::max(1, threads);
  m_first.emplace(m_planned, [this] { Work(); });
}

void FolderSurvey::AddWorkers(int count) {
  for (int i = 0; i < count; ++i) m_workers.emplace_back([this] { Work(); });
  // The count is zero or negative when enough workers are planned already: with 8 planned and 4
  // allowed it is -4, no thread starts and m_planned stays 8.
  m_planned += std::max(count, 0);
}

FolderSurvey::~FolderSurvey() {
  {
    std::lock_guard lock(m_lock);
    // Set under the lock so that a worker about to wait cannot miss the change and sleep through
    // the notification.
    m_stop = true;
  }
  m_changed.notify_all();
  Join();
}

void FolderSurvey::Join() {
  if (m_first) m_first->Join();
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
}

StringMap<std::optional<platform::FolderListing>> FolderSurvey::Take(const std::vector<std::string_view>& folders,
                                                                     int maxParallel) {
  std::unordered_set<std::string, StringHash, std::equal_to<>> allowed;
  // Folders above are needed because a folder is only found through its parent's listing: "a/b"
  // allows "a/b", "a" and "". The climb ends at the first folder already in the set, as those
  // above it went in with it.
  for (std::string_view folder : folders) {
    // The folder and each one above it, up to the root ("").
    while (allowed.emplace(folder).second && !folder.empty()) {
      std::size_t slash = folder.rfind('/');
      folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
    }
  }
  bool walking = false;
  {
    std::lock_guard lock(m_lock);
    m_allowed = std::move(allowed);
    // Once the walk is over, added threads would find nothing to do.
    walking = m_busy > 0 || !m_pending.empty();
  }
  m_changed.notify_all();
  if (walking) AddWorkers(maxParallel - m_planned);
  Join();
  StringMap<std::optional<platform::FolderListing>> taken;
  for (std::string_view folder : folders) {
    // The workers have been joined, so m_listed is read without the lock.
    auto found = m_listed.find(folder);
    if (found != m_listed.end()) taken.emplace(found->first, std::move(found->second));
  }
  m_listed.clear();
  return taken;
}

void FolderSurvey::Work() {
  while (std::optional<std::string> folder = NextFolder()) {
    std::optional<platform::FolderListing> listing;
    Outcome outcome = Outcome::Listed;
    try {
      listing = platform::FolderListing::Read(folder->empty() ? m_root : m_root / PathFromUtf8(*folder));
    } catch (...) {
      // Left out of the survey: the caller lists the folder itself and meets the error there.
      outcome = Outcome::Unlisted;
    }
    // Reported after a failure as well: NextFolder counted this folder in m_busy, and without the
    // matching decrement the other workers would wait forever.
    Listed(*folder, std::move(listing), outcome);
  }
}

std::optional<std::string> FolderSurvey::NextFolder() {
  std::unique_lock lock(m_lock);
  for (;;) {
    if (m_stop) return std::nullopt;
    // Only starting a folder is held back; listings under way still finish, so the entries can
    // pass the budget.
    bool paused = !m_allowed && m_entries >= m_entryBudget;
    while (!paused && !m_pending.empty()) {
      std::string folder = std::move(m_pending.back());
      m_pending.pop_back();
      if (m_allowed && !m_allowed->contains(folder)) continue;
      // Counted under the same lock as the pop, so no other worker sees an empty stack and nobody
      // busy while this folder may still bring subfolders.
      ++m_busy;
      return folder;
    }
    // Nothing queued and nobody listing: nothing more can turn up.
    if (m_busy == 0 && m_pending.empty()) {
      // The last pending folders may have just been dropped as not allowed, with no Listed call to
      // follow; the waiting workers learn of the end here.
      m_changed.notify_all();
      return std::nullopt;
    }
    m_changed.wait(lock);
  }
}

void FolderSurvey::Listed(const std::string& folder, std::optional<platform::FolderListing> listing, Outcome outcome) {
  std::vector<std::string> below;
  if (listing) below = listing->Folders();
  bool wake = false;
  {
    std::lock_guard lock(m_lock);
    // The decrement and the pushes share one locked section; between them the walk could look
    // finished.
    --m_busy;
    for (std::string& name : below) m_pending.push_back(folder.empty() ? std::move(name) : folder + '/' + name);
    if (listing) m_entries += listing->Count();
    // An empty listing is stored too: it tells Take's caller that the folder could not be opened
    // as one.
    if (outcome == Outcome::Listed) m_listed.emplace(folder, std::move(listing));
    // Idle workers wait for new folders, or for the walk's end to leave.
    wake = !below.empty() || (m_busy == 0 && m_pending.empty());
  }
  if (wake) m_changed.notify_all();
}

}  // namespace vellmar
