#include "base/file_text.h"

#include <fstream>

namespace vellmar {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, TextEnd end) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One read at the length the file has now: a growing string stream would copy a state or manifest
  // of megabytes several times. What has no length of its own (a pipe, a folder) or has grown
  // meanwhile is read on to its end below.
  std::string text;
  std::int64_t length = FileLength(path);
  std::error_code error;
  // POSIX opens a folder as a file that reads as empty; it is no file's content.
  if (length < 0 && std::filesystem::is_directory(path, error)) return std::nullopt;
  if (length > 0) {
    if (end == TextEnd::Padded) text.reserve(static_cast<std::size_t>(length) + kTextEndPadding);
    text.resize(static_cast<std::size_t>(length));
    in.read(text.data(), static_cast<std::streamsize>(length));
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  char piece[16384];
  while (!in.bad() && !in.eof()) {
    in.read(piece, sizeof piece);
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  if (end == TextEnd::Padded) PadTextEnd(text);
  return text;
}

std::int64_t FileLength(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace vellmar
