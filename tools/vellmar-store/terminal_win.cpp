/*
 * Asks the C runtime whether standard error is a character device; any nonzero answer counts.
 */
#include <io.h>
#include <stdio.h>

#include "terminal.h"

namespace vellmar::store {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vellmar::store
