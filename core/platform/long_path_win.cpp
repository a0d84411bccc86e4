#include <windows.h>

#include <system_error>

#include "platform/long_path.h"

namespace vellmar::platform {

namespace {

// CreateDirectoryW leaves room for an 8.3 file name inside the new folder.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

std::wstring FullPathOf(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

bool IsExtended(const std::wstring& text) { return StartsWith(text, L"\\\\?\\") || StartsWith(text, L"\\\\.\\"); }

std::wstring ExtendedForm(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (text.empty() || IsExtended(text)) return text;
  // A short relative path can still name a long one below a long current folder.
  std::wstring full = FullPathOf(text);
  if (full.size() < kClassicLimit) return text;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return text;
}

}  // namespace

std::wstring ExtendedLengthPath(const std::filesystem::path& path) {
  std::wstring wide = ExtendedForm(path);
  CheckClassicLimit(wide, path);
  return wide;
}

// The variable is read only for a path that would fail, so the check costs the usual calls nothing;
// read each time, a test can switch it for its own scope.
void CheckClassicLimit(const std::wstring& wide, const std::filesystem::path& path) {
  if (wide.size() < kClassicLimit || IsExtended(wide)) return;
  if (GetEnvironmentVariableW(L"VELLMAR_STRICT_LONG_PATHS", nullptr, 0) == 0) return;
  throw std::filesystem::filesystem_error("path too long for Windows without the extended form", path,
                                          std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category()));
}

}  // namespace vellmar::platform
