#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "content/windows_names.h"

namespace vellmar::store {

/// Adds "--allow-windows-unsafe" to a command that writes a source folder's names for clients to create.
CLI::Option* AddUnsafeNamesOption(CLI::App& command, WindowsUnsafeNames& policy);

/// For an UnsafeNamesError: the lines that name each refused path (the first `shown`, then how many more)
/// and why Windows cannot hold it, and a hint on what to do; none for any other error.
std::optional<std::string> UnsafeNamesReport(const std::exception& error, std::size_t shown = 20);

}  // namespace vellmar::store
