#include "platform/environment.h"
#include "platform/user_culture.h"

namespace vellmar::platform {

NumberCulture UserNumberCulture() {
  // The order in which the C library itself chooses the numeric locale.
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    std::optional<std::string> value = EnvironmentVariable(variable);
    if (value && !value->empty()) return NumberCultureOfLocale(*value);
  }
  return NumberCulture::Invariant();
}

}  // namespace vellmar::platform
