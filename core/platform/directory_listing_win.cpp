/*
 * Lists one folder with the Win32 find calls and sorts each entry into link, folder, file or
 * other. ListDirectory drops the two dot entries, asks TypeOf for the kind and takes the size from
 * the same find data. A failure leaves an empty list with the error set.
 */
#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/long_path.h"

namespace vellmar::platform {

namespace {

EntryType TypeOf(const WIN32_FIND_DATAW& data) {
  // The link test comes first because a link to a folder carries the directory attribute too.
  // dwReserved0 holds a tag only when the reparse attribute is set; other tags fall through to the
  // tests below.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
    return EntryType::Symlink;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::Directory;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryType::Other;
  return EntryType::File;
}

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

// FindFirstFileExW with the extended-length form reaches any depth; the C runtime's opendir under
// std::filesystem resolves the folder into a buffer of the classic size and fails beyond it.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& dir, std::error_code& error,
                                          ListSizes /*sizes: the listing carries them anyway*/) {
  error.clear();
  std::vector<DirectoryEntry> entries;
  std::wstring pattern = ExtendedLengthPath(dir / L"*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return entries;
  }
  do {
    // In a do-while, continue still runs the FindNextFileW condition, so the listing moves on.
    if (IsDotOrDotDot(data.cFileName)) continue;
    EntryType type = TypeOf(data);
    std::uintmax_t size =
        type == EntryType::File ? (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
    entries.push_back({dir / data.cFileName, type, size});
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which may change the last error.
  DWORD last = GetLastError();
  FindClose(find);
  if (last != ERROR_NO_MORE_FILES) {
    error = std::error_code(static_cast<int>(last), std::system_category());
    entries.clear();
  }
  return entries;
}

}  // namespace vellmar::platform
