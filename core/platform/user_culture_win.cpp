#include <windows.h>

#include "base/paths.h"
#include "platform/user_culture.h"

namespace vellmar::platform {

NumberCulture UserNumberCulture() {
  // LOCALE_SDECIMAL allows up to three characters plus the terminator.
  wchar_t separator[8] = {};
  int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  if (length <= 1) return NumberCulture::Invariant();
  return {PathToUtf8(std::filesystem::path(std::wstring(separator, static_cast<std::size_t>(length - 1))))};
}

}  // namespace vellmar::platform
