#include <cerrno>
#include <cstdio>

#include "platform/file_error.h"
#include "platform/file_replace.h"

namespace vellmar::platform {

// A POSIX rename never fails because another process has either file open, and replacing or deleting
// a file needs write permission on its folder only, whatever the file's own mode.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
}

void RemoveFile(const std::filesystem::path& path) {
  if (std::remove(path.c_str()) == 0 || errno == ENOENT) return;
  ThrowLastFileError("falha ao apagar", path);
}

}  // namespace vellmar::platform
