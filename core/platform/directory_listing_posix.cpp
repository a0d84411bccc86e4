#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/directory_listing.h"

namespace vellmar::platform {

namespace {

EntryType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Symlink;
  return EntryType::Other;
}

/// The type the folder itself records for an entry; none where the file system leaves it unknown.
std::optional<EntryType> TypeOfDirent(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::Symlink;
    case DT_UNKNOWN: return std::nullopt;
    default: return EntryType::Other;
  }
}

}  // namespace

// Types come from the folder's own records and lengths from a lookup relative to the open folder, so
// no entry costs a walk of its whole path; only a file whose length is wanted (or whose type the file
// system does not record) costs a lookup at all.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& dir, std::error_code& error, ListSizes sizes) {
  error.clear();
  std::vector<DirectoryEntry> entries;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::system_category());
    return entries;
  }
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    error = std::error_code(errno, std::system_category());
    ::close(fd);
    return entries;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      if (errno != 0) error = std::error_code(errno, std::system_category());
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::optional<EntryType> type = TypeOfDirent(entry->d_type);
    std::uintmax_t size = 0;
    if (!type || (*type == EntryType::File && sizes == ListSizes::Read)) {
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = std::error_code(errno, std::system_category());
        break;
      }
      type = TypeOfMode(info.st_mode);
      if (*type == EntryType::File && sizes == ListSizes::Read) size = static_cast<std::uintmax_t>(info.st_size);
    }
    entries.push_back({dir / name, *type, size});
  }
  ::closedir(stream);
  if (error) entries.clear();
  return entries;
}

}  // namespace vellmar::platform
