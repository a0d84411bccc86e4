#pragma once

#include <filesystem>

namespace vellmar::platform {

/// Renames `from` over `to` in one step, replacing `to` when it exists. On Windows a file that another
/// program holds open for a moment (a reader without delete sharing, a virus scanner, an indexer)
/// makes the rename fail with a sharing or access error: those are retried for about two seconds
/// before the error is raised. Raises std::filesystem::filesystem_error like std::filesystem::rename.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vellmar::platform
