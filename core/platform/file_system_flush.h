#pragma once

#include <filesystem>

namespace vellmar::platform {

/// Makes every file written so far on the file system that holds `anyPath` durable, in one call
/// (Linux: syncfs). Cheaper than flushing each downloaded file before a record claims them.
/// Returns false where the platform cannot flush a whole volume for this process (Windows without
/// administrator rights); callers then rely on flushing the files they wrote themselves.
/// Raises an Io error when the flush fails.
bool FlushFileSystem(const std::filesystem::path& anyPath);

}  // namespace vellmar::platform
