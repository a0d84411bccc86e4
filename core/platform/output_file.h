#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vellmar::platform {

/// A file opened for writing without a buffer of its own (callers write large pieces).
class OutputFile {
 public:
  enum class Mode { Truncate, Append };

  /// Creates the file or opens it as `mode` says; raises an Io error naming it on failure.
  static OutputFile Open(const std::filesystem::path& path, Mode mode);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Writes all of `bytes`; raises an Io error on failure (disk full included).
  void Write(std::string_view bytes);
  /// Moves the file towards the disk before it is closed: on Linux the write-back starts without
  /// waiting (a later flush of the whole file system then finds little left to do); on Windows,
  /// where that later flush is not available to ordinary users, the file is flushed at once.
  void StartWriteBack();
  /// Closes the file; raises an Io error when the system reports a failure.
  void Close();

 private:
  OutputFile(std::intptr_t handle, std::filesystem::path path) : m_handle(handle), m_path(std::move(path)) {}

  std::intptr_t m_handle;
  std::filesystem::path m_path;
};

}  // namespace vellmar::platform
