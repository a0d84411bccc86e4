/*
 * Writes the new content to a temporary file and renames it over the target, turning failures into
 * one kind of error.
 */
#include "platform/atomic_file.h"

#include <system_error>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"

namespace vellmar {

void AtomicFile::Replace(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempPath) {
  try {
    platform::WriteFileDurably(tempPath, content);
    platform::ReplaceByRename(tempPath, target);
  } catch (const std::exception& error) {
    std::error_code ignored;
    // The error code overload does not throw, so a failed clean-up cannot hide the original
    // failure.
    std::filesystem::remove(tempPath, ignored);
    // An Error passes through unchanged; other exceptions are wrapped with the target's path, as
    // LocalDisk, AccessDenied or else Io.
    if (dynamic_cast<const Error*>(&error)) throw;
    ErrorKind kind = KindOf(error);
    if (kind != ErrorKind::LocalDisk && kind != ErrorKind::AccessDenied) kind = ErrorKind::Io;
    throw Error(kind, "falha ao gravar " + PathToUtf8(target) + ": " + error.what());
  }
}

void AtomicFile::ReplaceWithSuffix(const std::filesystem::path& target, std::string_view content,
                                   std::string_view suffix) {
  std::filesystem::path temp = target;
  temp += PathFromUtf8(suffix);
  Replace(target, content, temp);
}

}  // namespace vellmar
