#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmar {

/// Upkeep of the launcher's own files. Everything here is best effort.
class Housekeeping {
 public:
  /// A log longer than this is rotated.
  static constexpr std::uintmax_t kMaxLogBytes = 5 * 1024 * 1024;
  /// Rotations kept: name.1 (newest) to name.3.
  static constexpr int kKeptRotations = 3;
  /// Rotated and engine logs older than this are deleted.
  static constexpr std::chrono::hours kMaxLogAge{24 * 30};

  /// Rotates and ages out the launcher's logs in `logsDir` and the launcher and engine logs in
  /// `userDir`/"logs"; one message per thing done.
  static std::vector<std::string> CleanLogs(const std::filesystem::path& logsDir, const std::filesystem::path& userDir,
                                            std::chrono::system_clock::time_point now);
  /// When `path` is longer than `maxBytes`: drops rotation `keep`, shifts the others up by one and
  /// moves the file to rotation 1 ("launcher.log" to "launcher.1.log"). Stops quietly at a failure.
  static bool RotateLog(const std::filesystem::path& path, std::uintmax_t maxBytes, int keep);
  /// Deletes the files of `dir` (and its subfolders when `recursive`) that match the wildcard
  /// `pattern` ("*", "?"; letter case ignored) and were last written more than `maxAge` before
  /// `now`. Files that cannot be read or deleted are skipped; gives the number deleted.
  static int DeleteOlderThan(const std::filesystem::path& dir, std::string_view pattern,
                             std::chrono::system_clock::duration maxAge, std::chrono::system_clock::time_point now,
                             bool recursive);
  /// Clears the modern client's shader caches in `userDir` when `version` differs from the one
  /// stored under `key` (the first version seen is only recorded), and stores `version`. Nothing
  /// happens without a version or while the game runs. Gives the message to log, if any.
  static std::optional<std::string> ClearCacheOnVersionChange(const std::filesystem::path& stateFile,
                                                              const std::string& key,
                                                              const std::optional<std::string>& version,
                                                              const std::filesystem::path& userDir, bool gameRunning);
  /// Deletes `dir` with everything in it; gives the total size of the files that were deleted.
  static std::uintmax_t DeleteDir(const std::filesystem::path& dir);
  /// True when `name` matches the wildcard `pattern`, ignoring ASCII letter case.
  static bool MatchesWildcard(std::string_view name, std::string_view pattern);
};

}  // namespace vellmar
