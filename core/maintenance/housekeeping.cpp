/*
 * Rotates oversized logs, deletes old ones and drops shader caches when a version changes.
 * CleanLogs treats two folders the same way, rotating first and ageing out afterwards.
 * ClearCacheOnVersionChange works apart from that, comparing the version with the one in a state
 * file and emptying the cache folders through DeleteDir. The std::filesystem calls that touch the
 * disk report failures by error code, so one stubborn file does not end the upkeep with an
 * exception.
 */
#include "maintenance/housekeeping.h"

#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "base/text.h"
#include "config/state_map.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShaderCacheDirs[] = {"shader_cache", "vulkan"};

// The number goes before the extension, "launcher.log" with 2 giving "launcher.2.log", so the
// pattern "launcher.*.log" finds rotations but not the live log.
fs::path Rotation(const fs::path& path, int number) {
  return path.parent_path() / (PathToUtf8(path.stem()) + "." + std::to_string(number) + PathToUtf8(path.extension()));
}

std::optional<std::string> RotateMessage(const fs::path& path) {
  if (!Housekeeping::RotateLog(path, Housekeeping::kMaxLogBytes, Housekeeping::kKeptRotations)) return std::nullopt;
  return "girado " + PathToUtf8(path);
}

bool DeleteIfOlder(const fs::path& file, std::chrono::system_clock::duration maxAge,
                   std::chrono::system_clock::time_point now) {
  std::error_code error;
  auto written = fs::last_write_time(file, error);
  if (error) return false;
  auto age = now - std::chrono::file_clock::to_sys(written);
  // A file aged exactly `maxAge` stays, and so does one dated after `now`, whose age is negative.
  if (age <= maxAge) return false;
  return fs::remove(file, error) && !error;
}

template <typename Iterator>
int DeleteMatching(Iterator files, std::string_view pattern, std::chrono::system_clock::duration maxAge,
                   std::chrono::system_clock::time_point now) {
  int count = 0;
  std::error_code error;
  // An iterator that could not be opened equals the end one, so the loop is skipped and the count
  // is 0.
  for (auto end = Iterator(); files != end; files.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *files;
    // Kept apart from `error`, which must speak for the walk alone: a single unreadable entry is
    // skipped without stopping it.
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    if (!Housekeeping::MatchesWildcard(PathToUtf8(entry.path().filename()), pattern)) continue;
    if (DeleteIfOlder(entry.path(), maxAge, now)) ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string> Housekeeping::CleanLogs(const fs::path& logsDir, const fs::path& userDir,
                                                 std::chrono::system_clock::time_point now) {
  std::vector<std::string> messages;
  if (auto rotated = RotateMessage(logsDir / "launcher.log")) messages.push_back(*rotated);
  // Renaming keeps the write time, so a large log untouched for over 30 days is rotated above and
  // deleted here in the same call.
  int deleted = DeleteOlderThan(logsDir, "launcher.*.log", kMaxLogAge, now, false);
  if (deleted > 0) messages.push_back(std::to_string(deleted) + " logs girados antigos em " + PathToUtf8(logsDir));

  const fs::path godotLogs = userDir / "logs";
  if (auto rotated = RotateMessage(godotLogs / "launcher.log")) messages.push_back(*rotated);
  deleted = DeleteOlderThan(godotLogs, "launcher.*.log", kMaxLogAge, now, false) +
            DeleteOlderThan(godotLogs, "godot*.log", kMaxLogAge, now, false);
  if (deleted > 0) messages.push_back(std::to_string(deleted) + " logs antigos em " + PathToUtf8(godotLogs));
  return messages;
}

bool Housekeeping::RotateLog(const fs::path& path, std::uintmax_t maxBytes, int keep) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  if (error || size <= maxBytes) return false;
  // Removing a rotation that does not exist is no error; only a real failure stops here, before
  // anything has moved.
  fs::remove(Rotation(path, keep), error);
  if (error) return false;
  // Goes from the highest number down so that no rotation overwrites one still to be moved. With
  // `keep` 3, number 3 is gone already, 2 becomes 3, 1 becomes 2, and the log then takes 1.
  for (int n = keep - 1; n >= 1; --n) {
    if (!fs::exists(Rotation(path, n), error)) continue;
    fs::rename(Rotation(path, n), Rotation(path, n + 1), error);
    if (error) return false;
  }
  fs::rename(path, Rotation(path, 1), error);
  return !error;
}

int Housekeeping::DeleteOlderThan(const fs::path& dir, std::string_view pattern,
                                  std::chrono::system_clock::duration maxAge, std::chrono::system_clock::time_point now,
                                  bool recursive) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return 0;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) return DeleteMatching(fs::recursive_directory_iterator(dir, options, error), pattern, maxAge, now);
  return DeleteMatching(fs::directory_iterator(dir, options, error), pattern, maxAge, now);
}

std::optional<std::string> Housekeeping::ClearCacheOnVersionChange(const fs::path& stateFile, const std::string& key,
                                                                   const std::optional<std::string>& version,
                                                                   const fs::path& userDir, bool gameRunning) {
  // The version is not stored while the game runs, so the change is still noticed by a later call.
  if (!version || version->empty() || gameRunning) return std::nullopt;
  StateMap state = StateMap::Read(stateFile);
  std::optional<std::string> old = state.Get(key);
  if (old == version) return std::nullopt;
  std::string message;
  if (!old) {
    message = "versão " + *version + " registrada (primeira vez: cache mantido)";
  } else {
    std::uintmax_t total = 0;
    for (const char* name : kShaderCacheDirs) total += DeleteDir(userDir / name);
    message = "versão " + *old + " -> " + *version + ": cache de shaders apagado (" +
              Mb(static_cast<std::int64_t>(total)) + ")";
  }
  // Stored after the clearing: if the process ends in between, the next call sees the old version
  // and clears again.
  state.Set(key, *version);
  state.Write(stateFile);
  return message;
}

std::uintmax_t Housekeeping::DeleteDir(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) return 0;
  std::uintmax_t total = 0;
  // Files are deleted one at a time so that only those really removed enter the total; remove_all
  // then takes the folders, links and whatever is left.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code fileError;
    // is_regular_file follows links, so without the second test a link would count with its
    // target's size.
    if (!it->is_regular_file(fileError) || it->is_symlink(fileError)) continue;
    std::uintmax_t size = it->file_size(fileError);
    if (fileError) continue;
    if (fs::remove(it->path(), fileError) && !fileError) total += size;
  }
  fs::remove_all(dir, error);
  return total;
}

bool Housekeeping::MatchesWildcard(std::string_view name, std::string_view pattern) {
  // Iterative matching with one back-tracking point for the last "*".
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  auto same = [](char a, char b) {
    return ToLowerAscii(std::string_view(&a, 1)) == ToLowerAscii(std::string_view(&b, 1));
  };
  while (n < name.size()) {
    // A "*" in the pattern is kept out of the literal comparison, or a "*" in the name would use
    // it up as an ordinary character.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing; its place and the name position are kept for a retry.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Lets the last star take one more character and tries again behind it. For "godot1.log" and
      // "godot*.log", "." fails against "1", so the star takes "1" and ".log" matches the rest.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means no match: "launcher.log" runs out while "launcher.*.log" still waits
  // for its second dot.
  return p == pattern.size();
}

}  // namespace vellmar
