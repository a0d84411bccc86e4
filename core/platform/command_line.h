#pragma once

#include <string>
#include <vector>

namespace vellmar::platform {

/// The program's arguments (argv[0] included) as UTF-8 text, whatever the system's code page. On
/// Windows they come from the wide command line: the narrow `argv` is in the ANSI code page there,
/// which holds a name such as "José" only where the manifest's UTF-8 code page is honoured. Elsewhere
/// `argv` as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace vellmar::platform
