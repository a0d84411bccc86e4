#include <windows.h>

#include <utility>

#include "platform/lock_file.h"
#include "platform/long_path.h"

namespace vellmar::platform {

std::optional<LockFile> LockFile::TryAcquire(const std::filesystem::path& path) {
  // No sharing at all: a second opener fails until we close; the system deletes the file on close,
  // also when the holder dies.
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return LockFile(path, reinterpret_cast<std::intptr_t>(file));
}

LockFile::LockFile(LockFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::move(other.m_path);
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

LockFile::~LockFile() { Release(); }

void LockFile::Release() {
  if (m_handle == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  m_handle = -1;
}

}  // namespace vellmar::platform
