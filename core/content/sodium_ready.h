#pragma once

#include <sodium.h>

#include "base/error.h"

namespace vellmar {

/// Initialises libsodium once per process (it picks its implementations and seeds its random
/// source there); an InvalidOperation error when the library cannot start.
inline void RequireSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw Error(ErrorKind::InvalidOperation, "libsodium não iniciou");
}

}  // namespace vellmar
