/*
 * Builds two CLI11 validators on one shared classification of a path as missing, folder or file. A
 * validator accepts by returning an empty string and rejects by returning a message, so each
 * switch returns early for the two kinds it refuses and breaks for the one it wants.
 */
#include "path_checks.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"

namespace vellmar::store {
namespace {

enum class PathKind { Missing, Folder, File };

// Follows symbolic links: a link to a folder is a folder, and a dangling link is missing. The
// error_code overload reports a failed lookup without throwing.
PathKind KindOfPath(const std::string& text) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(text), error);
  // An unreadable entry counts as missing, as CLI11 counts it.
  if (error || !std::filesystem::exists(status)) return PathKind::Missing;
  return std::filesystem::is_directory(status) ? PathKind::Folder : PathKind::File;
}

}  // namespace

CLI::Validator ExistingFolder() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        switch (KindOfPath(text)) {
          case PathKind::Missing: return "Directory does not exist: " + text;
          case PathKind::File: return "Directory is actually a file: " + text;
          case PathKind::Folder: break;
        }
        return {};
      },
      "DIR");
}

CLI::Validator ExistingFile() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        switch (KindOfPath(text)) {
          case PathKind::Missing: return "File does not exist: " + text;
          case PathKind::Folder: return "File is actually a directory: " + text;
          case PathKind::File: break;
        }
        return {};
      },
      "FILE");
}

}  // namespace vellmar::store
