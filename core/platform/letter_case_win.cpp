#include <windows.h>

#include <random>
#include <string>

#include "platform/file_error.h"
#include "platform/letter_case.h"
#include "platform/long_path.h"

namespace vellmar::platform {

namespace {

// The name the folder holds the entry under, which a lookup under any case reports.
std::wstring NameOnDisk(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(ExtendedLengthPath(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return found.cFileName;
}

}  // namespace

// Folders that mind case exist on Windows only where someone turned it on for them (for the Linux
// subsystem); a name looked up under another case is the same file everywhere else.
bool IgnoresLetterCase(const std::filesystem::path&) noexcept { return true; }

void RenameLetterCase(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring target = ExtendedLengthPath(to);
  // Windows renames an entry to another case of its own name in place, in one step. Wine reports
  // success and keeps the old name: there the entry goes through a name of its own first.
  if (!MoveFileExW(ExtendedLengthPath(from).c_str(), target.c_str(), 0)) ThrowLastFileError("falha ao renomear", from);
  if (NameOnDisk(to) == to.filename().wstring()) return;
  std::filesystem::path aside = from;
  aside += L".zd-tmp-case" + std::to_wstring(std::random_device{}());
  if (!MoveFileExW(ExtendedLengthPath(from).c_str(), ExtendedLengthPath(aside).c_str(), 0))
    ThrowLastFileError("falha ao renomear", from);
  if (MoveFileExW(ExtendedLengthPath(aside).c_str(), target.c_str(), 0)) return;
  DWORD code = GetLastError();
  MoveFileExW(ExtendedLengthPath(aside).c_str(), ExtendedLengthPath(from).c_str(), 0);
  ThrowFileError("falha ao renomear", from, static_cast<int>(code));
}

}  // namespace vellmar::platform
