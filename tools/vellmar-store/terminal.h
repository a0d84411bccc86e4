#pragma once

namespace vellmar::store {

/// True when standard error is an interactive terminal.
bool StandardErrorIsTerminal();

}  // namespace vellmar::store
