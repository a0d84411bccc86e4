#pragma once

#include <filesystem>

namespace vellmar::test {

/// Creates `link` pointing at `target` (a folder link when `target` is a folder); false where the system
/// cannot make links for this process (Windows without developer mode or the right, some file systems),
/// so the test can skip.
bool TryCreateSymlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace vellmar::test
