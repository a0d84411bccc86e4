#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace vellmar::platform {

/// A file opened for reading at explicit offsets while others may still write, rename or delete it
/// (a server's file that a publisher replaces). What it reports is that of the opened file, whatever its
/// path names meanwhile. Several threads may read through one object at the same time.
class ReadOnlyFile {
 public:
  /// The size and last write time of an opened file, the time to the file system's resolution.
  struct Stamp {
    std::uint64_t Size = 0;
    std::chrono::system_clock::time_point LastWrite;

    bool operator==(const Stamp&) const = default;
  };

  /// Opens `path` for reading; none when it cannot be opened (missing, denied, a folder).
  static std::optional<ReadOnlyFile> Open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  /// The opened file's size and last write time; none when the system cannot say.
  std::optional<Stamp> Status() const;
  /// Reads up to `buffer.size()` bytes at `offset`; returns how many, 0 at the end of the file. Raises an
  /// Io error on failure.
  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer);

 private:
  ReadOnlyFile(std::intptr_t handle, std::filesystem::path path) : m_handle(handle), m_path(std::move(path)) {}

  std::intptr_t m_handle;
  std::filesystem::path m_path;
};

/// Reads from `file` at `offset` until `buffer` is full or the file ends; returns how many bytes.
/// Raises an Io error on failure.
std::size_t ReadFullyAt(ReadOnlyFile& file, std::uint64_t offset, std::span<char> buffer);

}  // namespace vellmar::platform
