#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vellmar::platform {

/// What a folder entry is by itself: a link is a Symlink whatever it leads to (on Windows also a
/// junction); Other covers devices, sockets, pipes.
enum class EntryType { File, Directory, Symlink, Other };

/// One entry of a folder.
struct DirectoryEntry {
  /// The folder's path as given, joined with the entry's name.
  std::filesystem::path Path;
  EntryType Type = EntryType::Other;
  /// The size in bytes of a File; 0 otherwise, and 0 when the listing was asked for names only.
  std::uintmax_t Size = 0;
};

/// Whether a listing reads the sizes of files. On POSIX a size costs a lookup per file that names
/// and types (from the folder itself) do not; Windows' listing carries sizes either way.
enum class ListSizes { Read, Skip };

/// The entries of the folder `dir` in no particular order, "." and ".." left out. Works for paths of
/// any length (std::filesystem's iterators stop at the classic Windows limit). On failure the result
/// is empty and `error` is set; otherwise `error` is cleared.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& dir, std::error_code& error,
                                          ListSizes sizes = ListSizes::Read);

}  // namespace vellmar::platform
