#include <windows.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/file_replace.h"
#include "platform/long_path.h"

namespace vellmar::platform {

namespace {

// The errors a short-lived open handle of another program causes; a denied rename of a file nobody
// holds stays denied, so the waits end after about two seconds.
bool MayBeHeldOpen(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

constexpr int kTries = 20;

}  // namespace

void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = ExtendedLengthPath(from);
  const std::wstring target = ExtendedLengthPath(to);
  // As on POSIX, a folder in the way is an error of its own, not a file held open.
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw std::filesystem::filesystem_error("cannot rename", from, to, std::make_error_code(std::errc::is_a_directory));
  }
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    DWORD code = GetLastError();
    if (!MayBeHeldOpen(code) || attempt == kTries) {
      throw std::filesystem::filesystem_error("cannot rename", from, to,
                                              std::error_code(static_cast<int>(code), std::system_category()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
  }
}

}  // namespace vellmar::platform
