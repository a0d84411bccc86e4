#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellmar {

/// A path from UTF-8 text (the launcher's texts are UTF-8 on every platform).
std::filesystem::path PathFromUtf8(std::string_view text);

/// The UTF-8 text of a path, with the platform's own separators.
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace vellmar
