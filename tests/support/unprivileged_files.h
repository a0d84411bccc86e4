#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace vellmar::test {

/// While it lives, the calling thread, and every thread it starts meanwhile, makes its file calls as an
/// unprivileged user, so that permission bits refuse them as they refuse a player: a privileged process
/// passes every permission check and would never see the failure a test is after. Only file access
/// changes (the file-system user of the thread); a process without privileges already is such a user and
/// nothing changes. Threads started before keep their rights.
class UnprivilegedFiles {
 public:
  /// Hands each of `give` to that user first (GiveToUnprivilegedUser), so that it may write there.
  explicit UnprivilegedFiles(std::initializer_list<std::filesystem::path> give = {});
  ~UnprivilegedFiles();
  UnprivilegedFiles(const UnprivilegedFiles&) = delete;
  UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

  /// Empty when the calling thread is now unprivileged; else why it is not, for GTEST_SKIP.
  const std::string& Refusal() const { return m_refusal; }

 private:
  bool m_switched = false;
  std::string m_refusal;
};

/// Makes the unprivileged user of UnprivilegedFiles and UnprivilegedCommandPrefix the owner of `path` and
/// of everything below it; true at once when this process is not privileged (it then is that user).
bool GiveToUnprivilegedUser(const std::filesystem::path& path);

/// What to put before a shell command so that it runs as that unprivileged user: empty when this process
/// is not privileged; none when no way to drop the privileges works here.
std::optional<std::string> UnprivilegedCommandPrefix();

/// Whether the calling thread can create a file in `folder` (the probe file is removed again); a test
/// checks with it that the folder it made unwritable really refuses this thread.
bool CanCreateFileIn(const std::filesystem::path& folder);

}  // namespace vellmar::test
