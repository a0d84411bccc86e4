#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_listing.h"
#include "platform/listed_sizes.h"

namespace vellmar::platform {

namespace {

constexpr std::int64_t kNotAFile = -2;
constexpr std::int64_t kFolder = ListedSizes::kFolder;

// What the entry's own type says; a file system that leaves the type out is asked without
// following a link, so that only a real folder counts as one.
bool IsFolder(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  return ::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

struct FolderListing::Impl {
  ListedSizes Entries;
};

FolderListing::FolderListing(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

std::optional<FolderListing> FolderListing::Read(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The stream owns (and closes) the descriptor; the lengths are read relative to it, so no
  // lookup walks the folder's path again, and nothing stays open once the listing is read.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  auto impl = std::make_unique<Impl>();
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::int64_t size = kNotAFile;
    struct stat info {};
    if (IsFolder(fd, *entry)) {
      size = kFolder;
    } else if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      size = static_cast<std::int64_t>(info.st_size);
    }
    impl->Entries.Add(name, size);
  }
  ::closedir(dir);
  impl->Entries.Seal();
  return FolderListing(std::move(impl));
}

std::optional<std::int64_t> FolderListing::SizeOf(std::string_view name) const {
  const std::int64_t* size = m_impl->Entries.Find(name);
  if (!size || *size < 0) return std::nullopt;
  return *size;
}

std::size_t FolderListing::Count() const { return m_impl->Entries.size(); }

std::vector<std::string> FolderListing::Folders() const { return m_impl->Entries.NamesWith(kFolder); }

}  // namespace vellmar::platform
