/*
 * Asks POSIX isatty about standard error's descriptor, so redirecting only standard output changes
 * nothing.
 */
#include <unistd.h>

#include "terminal.h"

namespace vellmar::store {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vellmar::store
