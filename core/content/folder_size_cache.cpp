/*
 * Collects the distinct folders of the given paths, gets one listing for each and answers length
 * questions from those listings. The constructor does all the listing: it first takes what a
 * FolderSurvey of the same root has, then reads the rest in parallel. SizeOf, HasFolderOf and
 * Reader split a path into folder and name, find the folder in m_folders and ask its listing for
 * the name. Nothing changes m_folders after construction, which is why lookups need no lock.
 */
#include "content/folder_size_cache.h"

#include "base/parallel.h"
#include "base/paths.h"

namespace vellmar {

namespace {

// "" for a path at the top of the root.
std::string_view FolderOf(std::string_view path) {
  // Cuts at the last slash: "data/maps/a.bin" gives "data/maps", "a.bin" gives "".
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

FolderSizeCache::FolderSizeCache(const std::filesystem::path& root, const std::vector<std::string_view>& paths,
                                 int maxParallel, const std::stop_token& cancel, FolderSurvey* survey) {
  // Paths in path order come folder by folder: a folder like the one before needs no lookup.
  std::vector<decltype(m_folders)::iterator> folders;
  // Starts as none, not "", so that a first path at the top of the root still adds its folder.
  std::optional<std::string_view> previous;
  for (std::string_view path : paths) {
    std::string_view folder = FolderOf(path);
    if (folder == previous) continue;
    previous = folder;
    // Paths out of order can bring a folder back later; only its first insertion queues it.
    auto [it, added] = m_folders.try_emplace(std::string(folder));
    if (added) folders.push_back(it);
  }
  StringMap<std::optional<platform::FolderListing>> surveyed;
  if (survey && survey->Root() == root) {
    std::vector<std::string_view> names;
    names.reserve(folders.size());
    for (auto it : folders) names.push_back(it->first);
    surveyed = survey->Take(names, maxParallel);
  }
  std::vector<decltype(m_folders)::iterator> pending;
  for (auto it : folders) {
    auto found = surveyed.find(it->first);
    // Absent means the survey has no answer. A present but empty listing is an answer, that the
    // folder could not be opened, and is not tried again.
    if (found == surveyed.end()) {
      pending.push_back(it);
    } else {
      it->second = std::move(found->second);
    }
  }
  // Each task assigns only the value of its own folder and inserts nothing, so the tasks share the
  // map without a lock.
  ParallelFor(pending.size(), maxParallel, cancel, [&](std::size_t i, const std::stop_token&) {
    const std::string& folder = pending[i]->first;
    pending[i]->second = platform::FolderListing::Read(folder.empty() ? root : root / PathFromUtf8(folder));
  });
}

// Null when no path lay in the folder; a pointer to an empty optional when the folder could not be
// listed. Callers have to test both.
const std::optional<platform::FolderListing>* FolderSizeCache::ListingOf(std::string_view folder) const {
  auto found = m_folders.find(folder);
  return found == m_folders.end() ? nullptr : &found->second;
}

std::optional<std::int64_t> FolderSizeCache::SizeOf(std::string_view path) const {
  const auto* listing = ListingOf(FolderOf(path));
  if (!listing || !*listing) return std::nullopt;
  return (*listing)->SizeOf(NameOf(path));
}

std::optional<std::int64_t> FolderSizeCache::Reader::SizeOf(std::string_view path) {
  std::string_view folder = FolderOf(path);
  // A folder that was not found is remembered too, as a null m_listing, so its other paths cost no
  // lookup either.
  if (!m_folder || *m_folder != folder) {
    m_folder.emplace(folder);
    m_listing = m_cache.ListingOf(folder);
  }
  if (!m_listing || !*m_listing) return std::nullopt;
  return (*m_listing)->SizeOf(NameOf(path));
}

bool FolderSizeCache::HasFolderOf(std::string_view path) const {
  const auto* listing = ListingOf(FolderOf(path));
  return listing && listing->has_value();
}

}  // namespace vellmar
