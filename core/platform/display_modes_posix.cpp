/*
 * Answers with an empty list, meaning the modes are unknown.
 */
#include "platform/display_modes.h"

namespace vellmar::platform {

std::vector<DisplayMode> PrimaryDisplayModes() { return {}; }

}  // namespace vellmar::platform
