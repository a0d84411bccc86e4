#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

namespace vellmar::platform {

/// A file read and written at explicit offsets, without a buffer of its own. Several threads may
/// write and read disjoint ranges through one object at the same time.
class RandomAccessFile {
 public:
  /// Opens `path` for reading and writing, creating it empty when missing and keeping what it
  /// holds otherwise; raises an Io error naming it on failure.
  static RandomAccessFile Open(const std::filesystem::path& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  ~RandomAccessFile();

  /// Writes all of `bytes` at `offset` (the file grows as needed); raises an Io error on failure
  /// (a LocalDisk one for a full or read-only disk).
  void WriteAt(std::int64_t offset, std::string_view bytes);
  /// Reads up to `buffer.size()` bytes at `offset`; returns how many, 0 at the end of the file.
  std::size_t ReadAt(std::int64_t offset, std::span<char> buffer);
  /// Cuts or extends the file to `size` bytes.
  void Resize(std::int64_t size);
  /// Starts writing the range out without waiting for it (Linux); does nothing elsewhere.
  void StartWriteBack(std::int64_t offset, std::int64_t length);
  /// Moves the whole file towards the disk before it is closed, as OutputFile::StartWriteBack does.
  void StartWriteBack();
  /// Returns once every byte written so far is on the disk, together with the file's length, so
  /// that a record written afterwards never claims bytes a power cut could take back.
  void Flush();
  /// Closes the file; raises an Io error when the system reports a failure.
  void Close();

 private:
  RandomAccessFile(std::intptr_t handle, std::filesystem::path path) : m_handle(handle), m_path(std::move(path)) {}

  std::intptr_t m_handle;
  std::filesystem::path m_path;
};

}  // namespace vellmar::platform
