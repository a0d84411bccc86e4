/*
 * Implements reading over a Windows handle owned by m_handle, with kClosedHandle marking an object
 * that was moved from. Status converts the system's split size and file time into a Stamp, and
 * ReadAt gives each read its own position, so no call relies on the file pointer.
 */
#include <windows.h>

#include "platform/file_error.h"
#include "platform/long_path.h"
#include "platform/read_only_file.h"
#include "platform/windows_handle.h"

namespace vellmar::platform {

namespace {

/// 100-nanosecond intervals from 1601-01-01, the system's file time origin, to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  // Sharing every access lets a publisher rename a new file over this one while it is being read.
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return ReadOnlyFile(reinterpret_cast<std::intptr_t>(file), path);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kClosedHandle;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosedHandle) CloseHandle(AsHandle(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kClosedHandle;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (m_handle != kClosedHandle) CloseHandle(AsHandle(m_handle));
}

std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::Status() const {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(AsHandle(m_handle), &information)) return std::nullopt;
  // The high half counts units of 4 GiB: high 1 and low 5 make 4294967301 bytes.
  std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  std::int64_t written =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                                information.ftLastWriteTime.dwLowDateTime);
  // Moves the origin to 1970 while still counting in 100 ns ticks: a file time of
  // 116444736010000000 leaves 10,000,000 ticks, one second after the epoch. The signed count lets
  // times before 1970 come out negative.
  auto sinceEpoch = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(written - kUnixEpochInFileTime);
  return Stamp{size, std::chrono::system_clock::time_point(
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch))};
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  // At most 1 GiB is read per call, so that the size fits a DWORD; ReadFullyAt calls again for the
  // rest of a larger buffer.
  DWORD chunk = buffer.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (!ReadFile(AsHandle(m_handle), buffer.data(), chunk, &got, &position)) {
    // A positioned read at or past the end fails with this code, which becomes the 0 that stops
    // ReadFullyAt.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    ThrowLastFileError("falha ao ler", m_path);
  }
  return got;
}

}  // namespace vellmar::platform
