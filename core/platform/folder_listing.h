#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar::platform {

/// The lengths of the files directly inside one folder, read with one listing of it instead of a
/// lookup of each file's whole path: on POSIX each entry's length is read relative to the open
/// folder while it is listed; on Windows the listing carries the lengths itself. Nothing stays
/// open afterwards, and reading lengths is safe from many threads at once.
class FolderListing {
 public:
  /// Lists `folder`; none when it cannot be opened as a folder (missing, not a folder, denied).
  static std::optional<FolderListing> Read(const std::filesystem::path& folder);

  FolderListing(FolderListing&&) noexcept;
  FolderListing& operator=(FolderListing&&) noexcept;
  ~FolderListing();

  /// The length of the regular file `name` (one path segment, UTF-8) in the folder when it was
  /// listed, following a symbolic link as a path lookup does; none when the folder had no such
  /// entry or it is not a regular file. Names compare exactly; on Windows, whose volumes usually
  /// ignore letter case, a name the listing lacks is looked up on the volume.
  std::optional<std::int64_t> SizeOf(std::string_view name) const;

  /// The number of entries listed, files, folders and others.
  std::size_t Count() const;

  /// The names of the folders directly inside, as listed; a symbolic link or other reparse point
  /// is never one of them, whatever it points to, so a walk that follows these stays in the tree.
  std::vector<std::string> Folders() const;

 private:
  struct Impl;
  explicit FolderListing(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace vellmar::platform
