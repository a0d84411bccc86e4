#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace vellmar::test {

/// The message of the error `call` raises, checking that it has `kind`; a failure of the test when
/// nothing is raised.
std::string ErrorMessage(ErrorKind kind, const std::function<void()>& call);

}  // namespace vellmar::test
