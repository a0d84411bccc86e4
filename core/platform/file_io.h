#pragma once

#include <filesystem>
#include <string_view>

namespace vellmar::platform {

/// Creates or truncates `path`, writes `content` and flushes it to the disk before returning.
/// Raises an Io error on any failure.
void WriteFileDurably(const std::filesystem::path& path, std::string_view content);

}  // namespace vellmar::platform
