#include "platform/file_system.h"

namespace vellmar::platform {

namespace fs = std::filesystem;

// POSIX takes paths of any length, so std::filesystem serves as it is.

fs::file_type TypeOf(const fs::path& path, std::error_code& error) noexcept {
  fs::file_type type = fs::status(path, error).type();
  // std::filesystem reports a missing path both ways; a missing path is no failure here.
  if (type == fs::file_type::not_found) error.clear();
  return type;
}

std::uintmax_t FileSize(const fs::path& path, std::error_code& error) noexcept { return fs::file_size(path, error); }

bool CreateOneDirectory(const fs::path& path, std::error_code& error) noexcept {
  return fs::create_directory(path, error);
}

bool Remove(const fs::path& path, std::error_code& error) noexcept { return fs::remove(path, error); }

void CopyFileReplacing(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

fs::path SystemPath(const fs::path& path) { return path; }

void ResizeFile(const fs::path& path, std::uintmax_t size, std::error_code& error) noexcept {
  fs::resize_file(path, size, error);
}

}  // namespace vellmar::platform
