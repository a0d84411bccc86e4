#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/native_handle.h"

namespace vellmar::platform {

/// The Windows HANDLE whose bits a file type keeps as an integer.
inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace vellmar::platform
