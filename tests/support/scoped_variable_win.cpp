#include <stdlib.h>

#include "base/paths.h"
#include "support/scoped_variable.h"

namespace vellmar::test {

// _wputenv_s keeps the C runtime's copy and the system's environment block in step; an empty value
// removes the variable.
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  std::wstring wideName = PathFromUtf8(name).wstring();
  std::wstring wideValue = value ? PathFromUtf8(*value).wstring() : std::wstring();
  _wputenv_s(wideName.c_str(), wideValue.c_str());
}

}  // namespace vellmar::test
