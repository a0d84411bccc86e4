/*
 * On Windows no user is switched: the constructor sets a refusal for tests to skip on, and only
 * CanCreateFileIn touches the disk.
 */
#include "support/unprivileged_files.h"

#include <fstream>
#include <system_error>

namespace vellmar::test {

UnprivilegedFiles::UnprivilegedFiles(std::initializer_list<std::filesystem::path>) {
  m_refusal = "POSIX permission bits are not how Windows refuses a path";
}

UnprivilegedFiles::~UnprivilegedFiles() = default;

bool GiveToUnprivilegedUser(const std::filesystem::path&) { return true; }

std::optional<std::string> UnprivilegedCommandPrefix() { return std::nullopt; }

bool CanCreateFileIn(const std::filesystem::path& folder) {
  std::filesystem::path probe = folder / ".probe-unprivileged";
  // The temporary stream closes within this statement, because Windows would not delete the probe
  // while it is open.
  bool created = static_cast<bool>(std::ofstream(probe, std::ios::binary));
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return created;
}

}  // namespace vellmar::test
