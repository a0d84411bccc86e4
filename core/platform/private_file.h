#pragma once

#include <filesystem>
#include <string_view>

namespace vellmar::platform {

/// Creates `path`, which must not exist, with `bytes` as its content and access for the current
/// user only: mode 0600 on POSIX; on Windows a protected access list that grants the file's owner
/// full control and nobody else anything (nothing inherited from the folder). An Io error naming
/// the file when it exists or cannot be created or written; a half-written file is removed.
void WriteNewPrivateFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vellmar::platform
