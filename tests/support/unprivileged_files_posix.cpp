/*
 * Lets a test that runs as root meet permission errors, by moving the thread's file access to an
 * unowned user and back. The constructor hands over the given paths and then switches; the
 * destructor undoes the switch only if it took place. Each entry point except CanCreateFileIn
 * first asks whether the process is root, and has nothing to change when it is not.
 */
#include "support/unprivileged_files.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/fsuid.h>
#endif

#include <cerrno>
#include <system_error>

#include "support/run_command.h"

namespace vellmar::test {

namespace {

// The overflow user and group of Linux ("nobody"), which owns nothing of the test's.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

}  // namespace

bool GiveToUnprivilegedUser(const std::filesystem::path& path) {
  if (::geteuid() != 0) return true;
  // lchown changes a link itself, not what it points to; symlink_status below likewise keeps a
  // linked folder from being walked.
  if (::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) return false;
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (::lchown(it->path().c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) return false;
  }
  // On an error the iterator also becomes the end iterator, so only `error` tells a full walk from
  // a broken one.
  return !error;
}

UnprivilegedFiles::UnprivilegedFiles(std::initializer_list<std::filesystem::path> give) {
  if (::geteuid() != 0) return;
  // Runs before the switch, since giving files away needs root.
  for (const auto& path : give) {
    if (!GiveToUnprivilegedUser(path)) {
      m_refusal = "cannot hand " + path.string() + " to an unprivileged user";
      return;
    }
  }
#ifdef __linux__
  // The file-system user is the thread's own (unlike setuid, which glibc applies to every thread), and
  // leaving user 0 drops the capabilities that override permission bits until it is taken back.
  ::setfsgid(kUnprivilegedGroup);
  ::setfsuid(kUnprivilegedUser);
  // setfsuid does not report failure. Calling it with -1 changes nothing and returns the current
  // user, which shows whether the switch worked.
  if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kUnprivilegedUser) {
    m_switched = true;
    return;
  }
  ::setfsuid(0);
  ::setfsgid(0);
  m_refusal = "this process may not change its file-system user, and as root it passes every permission check";
#else
  m_refusal = "running as root, which passes every permission check, on a system without a file-system user";
#endif
}

UnprivilegedFiles::~UnprivilegedFiles() {
#ifdef __linux__
  if (!m_switched) return;
  ::setfsuid(0);
  ::setfsgid(0);
#endif
}

std::optional<std::string> UnprivilegedCommandPrefix() {
  if (::geteuid() != 0) return std::string();
  const std::string user = std::to_string(kUnprivilegedUser);
  for (std::string prefix :
       {"setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ", "runuser -u " + user + " -- "}) {
    // Running `true` proves both that the tool exists and that it may drop privileges here.
    if (RunCommand(prefix + "true").Status == 0) return prefix;
  }
  return std::nullopt;
}

bool CanCreateFileIn(const std::filesystem::path& folder) {
  std::filesystem::path probe = folder / ".probe-unprivileged";
  // O_EXCL makes the call fail on an existing probe rather than open it; that case counts as a yes
  // and leaves the file alone.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace vellmar::test
