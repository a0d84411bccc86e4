#include "platform/process.h"

namespace vellmar::platform {

// Without a window system we can ask, the answer is unknown and the caller's deadline decides.
std::optional<bool> HasVisibleWindow(int) { return std::nullopt; }

}  // namespace vellmar::platform
