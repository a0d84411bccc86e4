#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "base/file_refusal.h"
#include "base/paths.h"
#include "platform/file_replace.h"
#include "platform/long_path.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

namespace {

// The errors a short-lived open handle of another program causes; a denied rename of a file nobody
// holds stays denied, so the waits end after about two seconds.
bool MayBeHeldOpen(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_USER_MAPPED_FILE;
}

constexpr int kTries = 20;

[[noreturn]] void ThrowRename(const std::filesystem::path& from, const std::filesystem::path& to, DWORD code) {
  throw std::filesystem::filesystem_error("cannot rename", from, to,
                                          std::error_code(static_cast<int>(code), std::system_category()));
}

// A read-only file refuses to be replaced or deleted with the same access error as a held one; the
// launcher owns the files it installs, so the attribute only stands in the way.
void ClearReadOnly(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

/// 0 once `call` succeeded, else the last error after the short waits for a handle held for a moment.
template <typename Call>
DWORD WithShortRetry(Call call) {
  for (int attempt = 1;; ++attempt) {
    if (call()) return 0;
    DWORD code = GetLastError();
    if (!MayBeHeldOpen(code) || attempt == kTries) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
  }
}

std::wstring AsideName(const std::wstring& path) {
  static std::atomic<std::uint32_t> counter{std::random_device{}()};
  wchar_t digits[9];
  swprintf(digits, 9, L"%08x", static_cast<unsigned>(counter.fetch_add(0x9e3779b9u)));
  return path + std::wstring(kAsideMarker, kAsideMarker + std::char_traits<char>::length(kAsideMarker)) + digits;
}

/// Renames `path` aside to `aside`: 0, or the system's error when it refuses that too. The aside copy is
/// deleted at once when nothing holds it any more, else a later sync removes it.
DWORD MoveAside(const std::wstring& path, const std::wstring& aside) {
  if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return GetLastError();
  DeleteFileW(aside.c_str());
  return 0;
}

[[noreturn]] void ThrowInUse(const std::filesystem::path& path, DWORD code) {
  throw FileRefusedError(ErrorKind::AccessDenied, FileRefusal::InUse,
                         "em uso por outro programa: " + PathToUtf8(path) + " (" + WindowsErrorText(code) + ")");
}

}  // namespace

void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = ExtendedLengthPath(from);
  const std::wstring target = ExtendedLengthPath(to);
  // As on POSIX, a folder in the way is an error of its own, not a file held open.
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw std::filesystem::filesystem_error("cannot rename", from, to, std::make_error_code(std::errc::is_a_directory));
  }
  ClearReadOnly(target);
  DWORD code = WithShortRetry([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING); });
  if (code == 0) return;
  if (!MayBeHeldOpen(code)) ThrowRename(from, to, code);
  // A running program or a file opened with delete sharing may be renamed though it cannot be replaced.
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowRename(from, to, code);
  std::wstring aside = AsideName(target);
  if (DWORD asideCode = MoveAside(target, aside); asideCode != 0) {
    // A plain access denial left after that is the folder's permission, not another program.
    if (asideCode == ERROR_ACCESS_DENIED) ThrowRename(from, to, asideCode);
    ThrowInUse(to, asideCode);
  }
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
  DWORD moveCode = GetLastError();
  MoveFileExW(aside.c_str(), target.c_str(), 0);
  ThrowRename(from, to, moveCode);
}

void RemoveFile(const std::filesystem::path& path) {
  const std::wstring file = ExtendedLengthPath(path);
  DWORD attributes = GetFileAttributesW(file.c_str());
  // Like std::filesystem::remove, an empty folder goes too; a folder is never renamed aside.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (!RemoveDirectoryW(file.c_str())) ThrowWindowsError(GetLastError(), "falha ao apagar", PathToUtf8(path));
    return;
  }
  ClearReadOnly(file);
  DWORD code = WithShortRetry([&] { return DeleteFileW(file.c_str()); });
  if (code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
  if (MayBeHeldOpen(code) && MoveAside(file, AsideName(file)) == 0) return;
  ThrowWindowsError(code, "falha ao apagar", PathToUtf8(path));
}

}  // namespace vellmar::platform
