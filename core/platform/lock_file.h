#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vellmar::platform {

/// An exclusive cross-process lock held through a lock file. The file exists while the lock is
/// held and is removed when the lock is released. A holder that dies releases the lock with it.
class LockFile {
 public:
  /// One attempt to take the lock on `path` (created when missing); none when another holder has it
  /// or the file cannot be opened.
  static std::optional<LockFile> TryAcquire(const std::filesystem::path& path);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  /// Releases the lock and removes the file.
  ~LockFile();

 private:
  LockFile(std::filesystem::path path, std::intptr_t handle) : m_path(std::move(path)), m_handle(handle) {}
  void Release();

  std::filesystem::path m_path;
  std::intptr_t m_handle = -1;
};

}  // namespace vellmar::platform
