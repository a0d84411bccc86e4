/*
 * Copies argv[0] to argv[argc - 1] without converting any bytes.
 */
#include "platform/command_line.h"

namespace vellmar::platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace vellmar::platform
