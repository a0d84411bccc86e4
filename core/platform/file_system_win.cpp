/*
 * Carries out the file-system operations with Win32 calls on extended-length paths. Type and size
 * questions share one lookup, Look, which goes on to FollowLink for reparse points. The noexcept
 * functions run their work inside Guarded, so an exception ends up in the error argument;
 * CopyFileReplacing and SystemPath let it through to the caller.
 */
#include <windows.h>

#include "platform/file_system.h"
#include "platform/long_path.h"

namespace vellmar::platform {

namespace fs = std::filesystem;

namespace {

// Call it directly after the failed call, since another system call may replace the code.
std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// These codes count as nothing being there, not as a failure: besides a missing file they cover a
// malformed name, a missing drive and an unreachable share.
bool IsNotFound(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
         code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// The noexcept calls report what the extended form's making raises (a refusal of the classic limit,
// memory) as their error instead.
template <typename Call>
auto Guarded(std::error_code& error, Call call) noexcept -> decltype(call()) {
  try {
    return call();
  } catch (const fs::filesystem_error& failure) {
    error = failure.code();
  } catch (...) {
    error = std::make_error_code(std::errc::not_enough_memory);
  }
  // Reached only after an exception: the caller gets false, 0 or a Found of type none, and the
  // error tells that apart from a real answer.
  return decltype(call()){};
}

// The defaults stand for a failed lookup; Size is filled in for regular files only.
struct Found {
  fs::file_type Type = fs::file_type::none;
  std::uintmax_t Size = 0;
};

Found FromAttributes(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {fs::file_type::directory, 0};
  // The two halves form one 64-bit size: high 1 and low 5 give 4294967301.
  return {fs::file_type::regular, (static_cast<std::uintmax_t>(sizeHigh) << 32) | sizeLow};
}

// A link is followed by opening what it leads to, as std::filesystem::status does.
Found FollowLink(const std::wstring& path, std::error_code& error) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through to the target, and
  // FILE_FLAG_BACKUP_SEMANTICS is what lets it open a folder. Full sharing keeps the lookup from
  // getting in the way of other users of the file.
  HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A link whose target is gone is reported as not found, with no error set.
    if (IsNotFound(code)) return {fs::file_type::not_found, 0};
    error = {static_cast<int>(code), std::system_category()};
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info;
  Found found;
  if (GetFileInformationByHandle(handle, &info)) {
    found = FromAttributes(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow);
  } else {
    // Must come before CloseHandle, which may change the last error.
    error = LastError();
  }
  CloseHandle(handle);
  return found;
}

Found Look(const fs::path& path, std::error_code& error) {
  error.clear();
  const std::wstring wide = ExtendedLengthPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    if (IsNotFound(code)) return {fs::file_type::not_found, 0};
    error = {static_cast<int>(code), std::system_category()};
    return {};
  }
  // The attributes read so far are the link's own, so its target has to be looked at instead.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FollowLink(wide, error);
  return FromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
}

}  // namespace

fs::file_type TypeOf(const fs::path& path, std::error_code& error) noexcept {
  return Guarded(error, [&] { return Look(path, error).Type; });
}

std::uintmax_t FileSize(const fs::path& path, std::error_code& error) noexcept {
  Found found = Guarded(error, [&] { return Look(path, error); });
  // Checked first because a failed lookup also returns a Found, with size 0.
  if (error) return kNoSize;
  if (found.Type == fs::file_type::regular) return found.Size;
  error = std::make_error_code(found.Type == fs::file_type::directory ? std::errc::is_a_directory
                                                                      : std::errc::no_such_file_or_directory);
  return kNoSize;
}

bool CreateOneDirectory(const fs::path& path, std::error_code& error) noexcept {
  error.clear();
  return Guarded(error, [&] {
    if (CreateDirectoryW(ExtendedLengthPath(path).c_str(), nullptr)) return true;
    // Saved before IsDirectory, which makes system calls of its own and resets error.
    std::error_code failure = LastError();
    // An existing folder, or a link to one, leaves error clear and the result false. When a file
    // has the name, the original ERROR_ALREADY_EXISTS is reported.
    if (failure.value() != ERROR_ALREADY_EXISTS || !IsDirectory(path, error)) error = failure;
    return false;
  });
}

// Windows removes a folder and a file by different calls; a link to a folder counts as a folder and
// goes by RemoveDirectoryW without touching what it leads to.
bool Remove(const fs::path& path, std::error_code& error) noexcept {
  error.clear();
  return Guarded(error, [&] {
    const std::wstring wide = ExtendedLengthPath(path);
    // This call does not follow links, so a link whose target is missing is still found and
    // removed.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD code = GetLastError();
      if (!IsNotFound(code)) error = {static_cast<int>(code), std::system_category()};
      return false;
    }
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return true;
    error = LastError();
    return false;
  });
}

void CopyFileReplacing(const fs::path& from, const fs::path& to) {
  // FALSE turns off the fail-if-exists option, so an existing target is overwritten.
  if (!CopyFileW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(to).c_str(), FALSE)) {
    throw fs::filesystem_error("cannot copy file", from, to, LastError());
  }
}

fs::path SystemPath(const fs::path& path) { return fs::path(ExtendedLengthPath(path)); }

void ResizeFile(const fs::path& path, std::uintmax_t size, std::error_code& error) noexcept {
  error.clear();
  // The returned 0 only gives Guarded a result type; the outcome is in error.
  Guarded(error, [&] {
    HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = LastError();
      return 0;
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the current position, so the pointer has to be moved first.
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) error = LastError();
    CloseHandle(file);
    return 0;
  });
}

}  // namespace vellmar::platform
