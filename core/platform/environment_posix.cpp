/*
 * Copies what getenv returns; a set but empty variable gives an empty string, not none.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace vellmar::platform {

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace vellmar::platform
