/*
 * Loads a certificate file from a UTF-8 path and reports a failed read as an argument error naming
 * the path.
 */
#include "ca_file.h"

#include <optional>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"

namespace vellmar::store {

std::string ReadCaFile(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(PathFromUtf8(path));
  if (!text) throw Error(ErrorKind::Argument, "unreadable file: " + path);
  return std::move(*text);
}

}  // namespace vellmar::store
