#pragma once

#include <optional>
#include <string>

namespace vellmar::platform {

/// The value of the environment variable `name` as UTF-8 text; none when it is not set.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace vellmar::platform
