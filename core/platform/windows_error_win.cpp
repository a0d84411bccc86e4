/*
 * Turns a Windows error code into a message, an error kind or a thrown FileRefusedError.
 * ThrowWindowsError joins the other two and puts the caller's action and path before the message.
 */
#include <windows.h>

#include <system_error>

#include "base/file_refusal.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call expects the address of the pointer where it otherwise takes the
  // buffer, hence the cast below; the memory is the caller's to release with LocalFree.
  // IGNORE_INSERTS leaves marks such as "%1" alone, as no arguments are given.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  // The closing full stop goes too: "Access is denied.\r\n" becomes "Access is denied".
  while (!wide.empty() &&
         (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "erro " + std::to_string(code);
  // The first call only measures; the explicit length keeps a terminator out of the count.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

ErrorKind WindowsErrorKind(unsigned long code) {
  return LocalErrorKind(std::error_code(static_cast<int>(code), std::system_category()));
}

void ThrowWindowsError(unsigned long code, const std::string& what, const std::string& path) {
  std::error_code system(static_cast<int>(code), std::system_category());
  throw FileRefusedError(WindowsErrorKind(code), LocalRefusalOf(system),
                         what + " " + path + ": " + WindowsErrorText(code));
}

}  // namespace vellmar::platform
