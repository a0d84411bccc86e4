#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>

#include "platform/file_error.h"
#include "platform/hard_link.h"
#include "platform/letter_case.h"

namespace vellmar::platform {

namespace {

// ASCII letters suffice: every file system that ignores case folds them.
std::optional<std::string> WithOtherCase(const std::string& name) {
  std::string other = name;
  bool changed = false;
  for (char& c : other) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      changed = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return other;
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name with letters of the folder, if it has one.
std::optional<std::string> NameWithLetters(const std::filesystem::path& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && WithOtherCase(name)) {
      found = std::move(name);
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// A folder that holds the name under both cases as two entries minds case; one that finds the
// entry under the other case ignores it.
bool FindsUnderOtherCase(const std::filesystem::path& dir, const std::string& name) {
  struct stat given {};
  struct stat other {};
  if (::lstat((dir / name).c_str(), &given) != 0) return false;
  if (::lstat((dir / *WithOtherCase(name)).c_str(), &other) != 0) return false;
  return SameEntry(given, other);
}

bool ProbeWithFile(const std::filesystem::path& dir) {
  // Named like a temporary file, so that a probe left by a crash goes with the next clean sync.
  std::string name = ".zd-case.zd-tmp-" + std::to_string(::getpid());
  int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  bool ignores = FindsUnderOtherCase(dir, name);
  ::unlink((dir / name).c_str());
  return ignores;
}

}  // namespace

bool IgnoresLetterCase(const std::filesystem::path& dir) noexcept {
  try {
    if (std::optional<std::string> name = NameWithLetters(dir)) return FindsUnderOtherCase(dir, *name);
    return ProbeWithFile(dir);
  } catch (...) {
    return false;
  }
}

void RenameLetterCase(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Where both names are one entry, rename(2) sees nothing to do and keeps the old name: the
  // entry goes through a name of its own first.
  std::filesystem::path aside = from;
  aside += ".zd-tmp-case" + std::to_string(std::random_device{}());
  if (::rename(from.c_str(), aside.c_str()) != 0) ThrowLastFileError("falha ao renomear", from);
  try {
    MoveNoReplace(aside, to);
  } catch (...) {
    ::rename(aside.c_str(), from.c_str());
    throw;
  }
}

}  // namespace vellmar::platform
