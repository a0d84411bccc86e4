#pragma once

#include <CLI/CLI.hpp>

namespace vellmar::store {

/// Option checks for paths, which read the option's text as UTF-8 as every command does (CLI11's
/// own checks read it in the system's narrow code page on Windows, where they miss a folder named
/// "José"). Same names and messages as CLI11's ExistingDirectory and ExistingFile.

/// Passes an existing folder; else "Directory does not exist: PATH" or "Directory is actually a
/// file: PATH".
CLI::Validator ExistingFolder();

/// Passes an existing file (anything but a folder); else "File does not exist: PATH" or "File is
/// actually a directory: PATH".
CLI::Validator ExistingFile();

}  // namespace vellmar::store
