/*
 * Sets or removes a process environment variable; the 1 makes setenv replace an existing value.
 */
#include <cstdlib>

#include "support/scoped_variable.h"

namespace vellmar::test {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace vellmar::test
