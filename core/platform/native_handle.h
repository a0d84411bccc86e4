#pragma once

#include <cstdint>

namespace vellmar::platform {

/// What a file type's integer handle (a descriptor, or a Windows HANDLE's bits) holds once it is closed
/// or moved from.
inline constexpr std::intptr_t kClosedHandle = -1;

}  // namespace vellmar::platform
