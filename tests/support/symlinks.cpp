/*
 * Picks the kind of link by looking at the target first, then confirms the result on disk instead
 * of trusting the create call alone.
 */
#include "support/symlinks.h"

namespace vellmar::test {

bool TryCreateSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  if (std::filesystem::is_directory(target, error)) {
    std::filesystem::create_directory_symlink(target, link, error);
  } else {
    std::filesystem::create_symlink(target, link, error);
  }
  return !error && std::filesystem::is_symlink(std::filesystem::symlink_status(link, error));
}

}  // namespace vellmar::test
