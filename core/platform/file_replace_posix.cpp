#include "platform/file_replace.h"

namespace vellmar::platform {

// A POSIX rename never fails because another process has either file open.
void ReplaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
}

}  // namespace vellmar::platform
