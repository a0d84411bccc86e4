/*
 * Reads a variable in two calls, first for the size and then for the text, converting the name
 * from UTF-8 and the value back.
 */
#include <windows.h>

#include <vector>

#include "base/paths.h"
#include "platform/environment.h"

namespace vellmar::platform {

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  std::wstring wideName = PathFromUtf8(name).wstring();
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  // The size counts the terminator, the later length does not: "abc" gives 4, then 3.
  std::vector<wchar_t> buffer(size);
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
  if (length == 0 || length >= size) return length == 0 ? std::optional<std::string>("") : std::nullopt;
  return PathToUtf8(std::filesystem::path(std::wstring(buffer.data(), length)));
}

}  // namespace vellmar::platform
