#include "platform/directory_listing.h"

namespace vellmar::platform {

namespace {

EntryType TypeOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::regular: return EntryType::File;
    case std::filesystem::file_type::directory: return EntryType::Directory;
    case std::filesystem::file_type::symlink: return EntryType::Symlink;
    default: return EntryType::Other;
  }
}

}  // namespace

std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& dir, std::error_code& error) {
  std::vector<DirectoryEntry> entries;
  std::filesystem::directory_iterator it(dir, error);
  for (std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
    EntryType type = TypeOf(it->symlink_status(error).type());
    if (error) break;
    std::uintmax_t size = type == EntryType::File ? it->file_size(error) : 0;
    if (error) break;
    entries.push_back({it->path(), type, size});
  }
  if (error) entries.clear();
  return entries;
}

}  // namespace vellmar::platform
