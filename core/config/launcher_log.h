#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmar {

/// The launcher's diagnostic log: one UTF-8 file of lines "yyyy-MM-dd HH:mm:ss.fff [pid] message".
/// Thread-safe; writing never fails from the caller's point of view.
class LauncherLog {
 public:
  /// Opens nothing; the file and its folder are created by the first Write.
  LauncherLog(std::filesystem::path path, bool echo) : m_path(std::move(path)), m_echo(echo) {}

  /// Masks `message`, echoes it to standard output when asked to, and appends it with a time
  /// stamp and the process number. The file is opened per line; a line that cannot be written is
  /// dropped.
  void Write(std::string_view message) noexcept;

  /// Replaces the value of every "--password=" option (up to the next white space) by "***".
  static std::string Mask(std::string_view text);

  const std::filesystem::path& Path() const { return m_path; }
  bool Echo() const { return m_echo; }

 private:
  void Append(const std::string& line) noexcept;

  std::mutex m_lock;
  std::filesystem::path m_path;
  bool m_echo;
};

}  // namespace vellmar
