#pragma once

#include <filesystem>
#include <string_view>

namespace vellmar {

/// Replacing a file so that readers and crashes only ever see the old or the new content.
class AtomicFile {
 public:
  /// Writes `content` to `tempPath` (beside the target), flushes it to disk and renames it over
  /// `target` in one step. On failure the temporary file is removed, the target is unchanged and
  /// an Io error is raised.
  static void Replace(const std::filesystem::path& target, std::string_view content,
                      const std::filesystem::path& tempPath);

  /// Replace with the temporary name `target` + `suffix`.
  static void ReplaceWithSuffix(const std::filesystem::path& target, std::string_view content, std::string_view suffix);
};

}  // namespace vellmar
