/*
 * Gives a test its own folder under the system's temporary directory and moves whole files in and
 * out as plain bytes. The constructor makes the folder; the destructor hands it to RemoveTree,
 * which restores permissions on the way down and deletes on the way back up. File-system errors
 * during removal are dropped.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/directory_listing.h"
#include "platform/system_info.h"

namespace vellmar::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id separates test programs running at once, the counter separates folders within
  // one process, and the random number avoids a leftover folder when an id is reused.
  m_path = std::filesystem::temp_directory_path() / ("vellmar-test-" + std::to_string(platform::ProcessId()) + "-" +
                                                     std::to_string(counter++) + "-" + std::to_string(random()));
  std::filesystem::create_directories(m_path);
}

namespace {

/// Removes `dir` with everything below it, at any depth; tests may leave read-only files or folders
/// behind, so each is made removable first.
void RemoveTree(const std::filesystem::path& dir) {
  std::error_code ignored;
  const auto writable = std::filesystem::perms::owner_all;
  // Must come before the listing: without the owner's bits the folder could not be read or
  // emptied.
  std::filesystem::permissions(dir, writable, std::filesystem::perm_options::add, ignored);
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(dir, ignored, platform::ListSizes::Skip)) {
    if (entry.Type == platform::EntryType::Directory) {
      RemoveTree(entry.Path);
      continue;
    }
    // Changing permissions follows a link, so it would alter the target, perhaps outside this
    // tree.
    if (entry.Type != platform::EntryType::Symlink) {
      std::filesystem::permissions(entry.Path, writable, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove(entry.Path, ignored);
  }
  std::filesystem::remove(dir, ignored);
}

}  // namespace

TempDir::~TempDir() { RemoveTree(m_path); }

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vellmar::test
