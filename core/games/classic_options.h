#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/size2.h"

namespace vellmar {

/// The text encodings of "LauncherOption.if" that a rewrite keeps.
enum class OptionsEncoding {
  Utf8,        ///< no byte-order mark (also every new file)
  Utf8Bom,     ///< EF BB BF
  Utf16LeBom,  ///< FF FE
};

/// The file's text as UTF-8 and the encoding it came in.
struct OptionsText {
  std::string Text;
  OptionsEncoding Encoding = OptionsEncoding::Utf8;

  bool operator==(const OptionsText&) const = default;
};

/// The classic client's start-up options file ("Key:Value" lines). Only the given keys change;
/// every other line, the encoding and its byte-order mark stay; nothing is written when nothing
/// changes.
class ClassicOptions {
 public:
  static constexpr const char* kFileName = "LauncherOption.if";

  /// Sets "Language"; true when the file was written. A non-code raises an Argument error.
  static bool WriteLanguage(const std::filesystem::path& dir, std::string_view code);
  /// Sets "DisplayMode" (mode bounded to 0..2), "WindowMode" ("0" for exclusive full screen, else "1")
  /// and "Resolution" (removed when none or not positive); true when the file was written.
  static bool WriteVideo(const std::filesystem::path& dir, int mode, const std::optional<Size2>& resolution);
  /// Applies (key, value or none to remove) pairs; duplicate lines of a key collapse to the first;
  /// keys match ignoring letter case. True when the file was written (CR LF line ends).
  static bool WriteKeys(const std::filesystem::path& dir,
                        const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);
  /// The file's bytes after WriteKeys' change, in the same encoding; none when nothing changes.
  static std::optional<std::string> Rewrite(
      std::string_view bytes, const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);
  /// The trimmed text before the first ":"; none without ":" or with ":" first.
  static std::optional<std::string> KeyOf(std::string_view line);
  /// Lines split at CR LF, LF or a lone CR; trailing empty lines dropped.
  static std::vector<std::string> SplitLines(std::string_view text);
  /// The file's text and encoding. Raises an Io error when it cannot be read.
  static OptionsText Read(const std::filesystem::path& path);
  /// The text and encoding of the file's bytes.
  static OptionsText Decode(std::string_view bytes);
};

}  // namespace vellmar
