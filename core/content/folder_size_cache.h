#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_hash.h"
#include "content/folder_survey.h"
#include "platform/folder_listing.h"

namespace vellmar {

/// The lengths of files below one folder for a known set of relative paths: every folder that
/// holds one of the paths is listed once, and each length then comes from its folder's listing
/// instead of a lookup of the whole path. Read-only once built, so any number of threads may ask.
class FolderSizeCache {
 public:
  /// Lists the folders of `paths` ("/" separated, relative to `root`), at most `maxParallel` at a
  /// time. A folder that cannot be listed holds no files. Raises CancelledError when `cancel` fires.
  /// With a `survey` of the same root, the folders it listed are taken from it and only the rest
  /// are listed here.
  FolderSizeCache(const std::filesystem::path& root, const std::vector<std::string_view>& paths, int maxParallel,
                  const std::stop_token& cancel, FolderSurvey* survey = nullptr);

  /// The length of the regular file at `path` (relative, "/" separated); none when it is missing,
  /// is not a regular file, or its folder was not among the listed ones.
  std::optional<std::int64_t> SizeOf(std::string_view path) const;

  /// Whether the folder of `path` was listed and exists.
  bool HasFolderOf(std::string_view path) const;

  /// SizeOf for paths asked one after another on one thread: the last folder's listing is kept, so
  /// paths in path order, which come folder by folder, cost one folder lookup per folder.
  class Reader {
   public:
    explicit Reader(const FolderSizeCache& cache) : m_cache(cache) {}
    std::optional<std::int64_t> SizeOf(std::string_view path);

   private:
    const FolderSizeCache& m_cache;
    std::optional<std::string> m_folder;
    const std::optional<platform::FolderListing>* m_listing = nullptr;
  };

 private:
  const std::optional<platform::FolderListing>* ListingOf(std::string_view folder) const;

  StringMap<std::optional<platform::FolderListing>> m_folders;
};

}  // namespace vellmar
