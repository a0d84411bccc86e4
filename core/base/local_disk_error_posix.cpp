/*
 * Sorts a system error code into the program's own error kinds and file refusals. Both functions
 * first check the category, because a value from another category is not an errno number and could
 * match one by accident.
 */
#include <cerrno>
#include <system_error>

#include "base/error.h"
#include "base/file_refusal.h"

namespace vellmar {

ErrorKind LocalErrorKind(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return ErrorKind::Io;
  switch (code.value()) {
    case ENOSPC:
    case EROFS:
#ifdef EDQUOT
    case EDQUOT:
#endif
      // A full, read-only or over-quota disk is kept apart from errors that concern a single path.
      return ErrorKind::LocalDisk;
    case EACCES:
    case EPERM: return ErrorKind::AccessDenied;
    default: return ErrorKind::Io;
  }
}

FileRefusal LocalRefusalOf(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) {
    return FileRefusal::None;
  }
  return ErrnoRefusal(code.value());
}

}  // namespace vellmar
