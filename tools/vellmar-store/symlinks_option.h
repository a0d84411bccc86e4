#pragma once

#include <CLI/CLI.hpp>

#include "content/source_folder.h"

namespace vellmar::store {

/// Adds "--symlinks=refuse|follow|skip" (default refuse) to a command that reads a source folder.
CLI::Option* AddSymlinksOption(CLI::App& command, SymlinkPolicy& policy);

}  // namespace vellmar::store
