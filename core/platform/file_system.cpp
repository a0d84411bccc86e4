#include "platform/file_system.h"

#include "platform/directory_listing.h"

namespace vellmar::platform {

namespace fs = std::filesystem;

bool Exists(const fs::path& path, std::error_code& error) noexcept {
  fs::file_type type = TypeOf(path, error);
  return !error && type != fs::file_type::not_found;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  bool exists = Exists(path, error);
  if (error) throw fs::filesystem_error("cannot look up", path, error);
  return exists;
}

bool IsDirectory(const fs::path& path, std::error_code& error) noexcept {
  return TypeOf(path, error) == fs::file_type::directory;
}

bool IsRegularFile(const fs::path& path, std::error_code& error) noexcept {
  return TypeOf(path, error) == fs::file_type::regular;
}

std::int64_t FileLength(const fs::path& path) noexcept {
  std::error_code error;
  std::uintmax_t size = FileSize(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

// Built from the one-folder step so that each level goes through the same long-path handling.
bool CreateDirectories(const fs::path& path, std::error_code& error) noexcept {
  error.clear();
  fs::file_type type = TypeOf(path, error);
  if (error) return false;
  if (type == fs::file_type::directory) return false;
  if (type != fs::file_type::not_found) {
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  fs::path parent = path.parent_path();
  // "a/b/" names "a/b" with an empty last segment, whose parent is "a/b" itself.
  if (!path.has_filename()) return CreateDirectories(parent, error);
  if (!parent.empty() && parent != path) {
    CreateDirectories(parent, error);
    if (error) return false;
  }
  return CreateOneDirectory(path, error);
}

bool CreateDirectories(const fs::path& path) {
  std::error_code error;
  bool created = CreateDirectories(path, error);
  if (error) throw fs::filesystem_error("cannot create directories", path, error);
  return created;
}

bool Remove(const fs::path& path) {
  std::error_code error;
  bool removed = Remove(path, error);
  if (error) throw fs::filesystem_error("cannot remove", path, error);
  return removed;
}

// A file, a link or an empty folder goes at the first try, so a link to a folder elsewhere is removed
// itself and what it points to is left alone; only a folder that holds something is listed (with our
// own listing, which reaches any depth and reports links as links) and emptied first.
std::uintmax_t RemoveAll(const fs::path& path, std::error_code& error) noexcept {
  if (Remove(path, error)) return 1;
  if (!error) return 0;
  std::error_code listing;
  std::uintmax_t removed = 0;
  try {
    std::vector<DirectoryEntry> entries = ListDirectory(path, listing, ListSizes::Skip);
    if (listing) return kNoSize;
    for (const DirectoryEntry& entry : entries) {
      std::uintmax_t inner = RemoveAll(entry.Path, error);
      if (error) return kNoSize;
      removed += inner;
    }
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
    return kNoSize;
  }
  if (Remove(path, error)) ++removed;
  return error ? kNoSize : removed;
}

bool IsEmptyDirectory(const fs::path& path, std::error_code& error) noexcept {
  try {
    return ListDirectory(path, error, ListSizes::Skip).empty() && !error;
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
    return false;
  }
}

}  // namespace vellmar::platform
