#pragma once

#include <stop_token>

namespace vellmar::store {

/// Turns Ctrl-C (and, on POSIX, SIGTERM) into a stop request on the returned token for the rest
/// of the process. Call once, before any other thread starts.
std::stop_token StopOnInterrupt();

}  // namespace vellmar::store
