#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/hard_link.h"
#include "platform/long_path.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

bool HardLink(const std::filesystem::path& existing, const std::filesystem::path& link) noexcept {
  return CreateHardLinkW(ExtendedLengthPath(link).c_str(), ExtendedLengthPath(existing).c_str(), nullptr) != FALSE;
}

// The C runtime's stat reports one name for every file on Windows; the file's own record knows better.
std::optional<std::uintmax_t> HardLinkCount(const std::filesystem::path& path) noexcept {
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL read = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!read) return std::nullopt;
  return static_cast<std::uintmax_t>(info.nNumberOfLinks);
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (MoveFileExW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(to).c_str(), 0)) return;
  ThrowWindowsError(GetLastError(), "falha ao mover para", PathToUtf8(to));
}

}  // namespace vellmar::platform
