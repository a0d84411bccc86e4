#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vellmar::platform {

/// Bytes that this process may still write on the file system that holds `anyPath` (quotas and
/// reserved blocks taken into account); none when the system cannot tell.
std::optional<std::int64_t> FreeSpace(const std::filesystem::path& anyPath);

}  // namespace vellmar::platform
