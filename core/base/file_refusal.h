#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace vellmar {

/// Why the system refused a file operation, in the terms a player can act on.
enum class FileRefusal {
  None,            ///< not a refusal of a file (or one without a known reason)
  NameNotAllowed,  ///< the system cannot hold a file of that name (a reserved device name, a trailing dot)
  InUse,           ///< another program holds the file open
  ReadOnly,        ///< the file or the volume is read-only
  NoPermission,    ///< the user may not write there
};

/// The name of a refusal, as in the code ("InUse").
std::string_view NameOf(FileRefusal refusal);

/// A file operation the system refused for a known reason: an Error of kind AccessDenied (or LocalDisk for
/// a read-only volume) that also says why.
class FileRefusedError : public Error {
 public:
  FileRefusedError(ErrorKind kind, FileRefusal refusal, const std::string& message)
      : Error(kind, message), m_refusal(refusal) {}

  FileRefusal Refusal() const { return m_refusal; }

 private:
  FileRefusal m_refusal;
};

/// The refusal behind a failed local file call's error code (errno values; on Windows also GetLastError
/// codes in the system category); None for codes that say nothing of the kind.
FileRefusal LocalRefusalOf(const std::error_code& code);

/// The refusal behind an errno value, the same on every system; None for the others.
FileRefusal ErrnoRefusal(int code);

/// The refusal an exception stands for: a FileRefusedError says it; standard file-system and system
/// errors by LocalRefusalOf their code; anything else is None.
FileRefusal FileRefusalOf(const std::exception& error);

/// FileRefusalOf the exception held by `error`; None for a non-standard exception.
FileRefusal FileRefusalOf(const std::exception_ptr& error);

}  // namespace vellmar
