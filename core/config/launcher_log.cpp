/*
 * Turns a message into a masked log line. Write masks the text first, so the echo and the file get
 * the same censored string, then hands it to Append, which stamps and stores it. The lock is taken
 * in Append alone, so echoed lines of several threads can appear in another order than in the
 * file.
 */
#include "config/launcher_log.h"

#include <cstdio>
#include <fstream>

#include "base/text.h"
#include "platform/system_info.h"
#include "platform/time_stamp.h"

namespace vellmar {

void LauncherLog::Write(std::string_view message) noexcept {
  try {
    std::string masked = Mask(message);
    if (m_echo) {
      std::string echoed = masked + "\n";
      std::fwrite(echoed.data(), 1, echoed.size(), stdout);
      std::fflush(stdout);
    }
    Append(masked);
  } catch (...) {
    // Logging must never take its caller down; the line is lost.
  }
}

void LauncherLog::Append(const std::string& message) noexcept {
  try {
    std::lock_guard lock(m_lock);
    std::error_code ignored;
    std::filesystem::create_directories(m_path.parent_path(), ignored);
    // Stamped while the lock is held, so a thread that had to wait gets the time of its write, not
    // of its call.
    std::string line = LocalTimeStamp(std::chrono::system_clock::now()) + " [" + std::to_string(platform::ProcessId()) +
                       "] " + message + "\n";
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (...) {
  }
}

std::string LauncherLog::Mask(std::string_view text) {
  static constexpr std::string_view kOption = "--password=";
  std::string result;
  result.reserve(text.size());
  while (true) {
    std::size_t at = text.find(kOption);
    if (at == std::string_view::npos) break;
    result += text.substr(0, at + kOption.size());
    result += "***";
    text.remove_prefix(at + kOption.size());
    // Stops at white space or the end of the text: "--password=abc -x" becomes "--password=***
    // -x", and an empty value still yields "***".
    std::size_t valueEnd = 0;
    while (valueEnd < text.size() && !IsSpace(text[valueEnd])) ++valueEnd;
    text.remove_prefix(valueEnd);
  }
  result += text;
  return result;
}

}  // namespace vellmar
