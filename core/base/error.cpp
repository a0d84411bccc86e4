/*
 * Classifies exceptions by their dynamic type and turns them into readable text. KindOf yields the
 * kind, KindName gives it a .NET-style exception name, and ErrorText joins that name to what().
 * The exception_ptr overload rethrows to recover the type, then takes the same path.
 */
#include "base/error.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace vellmar {

std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Format: return "FormatException";
    case ErrorKind::NotFound: return "FileNotFoundException";
    case ErrorKind::InvalidData: return "InvalidDataException";
    case ErrorKind::Io: return "IOException";
    // Shares its name with Io, so code that must tell the two apart has to compare kinds, not
    // text.
    case ErrorKind::LocalDisk: return "IOException";
    case ErrorKind::AccessDenied: return "UnauthorizedAccessException";
    case ErrorKind::Cancelled: return "OperationCanceledException";
    case ErrorKind::HttpRequest: return "HttpRequestException";
    case ErrorKind::HttpStatus: return "HttpStatusException";
    case ErrorKind::Sync: return "SyncException";
    case ErrorKind::Argument: return "ArgumentException";
    case ErrorKind::InvalidOperation: return "InvalidOperationException";
  }
  return "Exception";
}

ErrorKind KindOf(const std::exception& error) {
  if (auto* own = dynamic_cast<const Error*>(&error)) return own->Kind();
  // Also catches std::filesystem::filesystem_error, which derives from system_error.
  if (auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return LocalErrorKind(system->code());
  }
  if (dynamic_cast<const std::invalid_argument*>(&error)) return ErrorKind::Argument;
  // Unrecognised types land here too, std::bad_alloc included, which is why ErrorText checks the
  // type before using this kind.
  return ErrorKind::InvalidOperation;
}

bool IsCancellation(const std::exception& error) { return KindOf(error) == ErrorKind::Cancelled; }

std::string ErrorText(const std::exception& error) {
  // Exceptions that are neither ours nor system errors are programming faults or exhaustion;
  // name them plainly rather than pretending they belong to a kind.
  std::string_view name = "Exception";
  if (dynamic_cast<const Error*>(&error) || dynamic_cast<const std::system_error*>(&error) ||
      dynamic_cast<const std::invalid_argument*>(&error)) {
    name = KindName(KindOf(error));
  } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
    name = "OutOfMemoryException";
  }
  // For example, std::invalid_argument("bad port") becomes "ArgumentException: bad port".
  std::string text(name);
  text += ": ";
  text += error.what();
  return text;
}

// The pointer must not be null, as std::rethrow_exception requires.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ErrorText(e);
  } catch (...) {
    return "Exception: erro desconhecido";
  }
}

}  // namespace vellmar
