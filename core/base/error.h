#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace vellmar {

/// What went wrong, in terms of what the caller should do about it.
enum class ErrorKind {
  Format,            ///< a document, name, version or key is malformed: fix the input
  NotFound,          ///< a file or resource is missing
  InvalidData,       ///< content does not match what was promised (size, hash): fetch again
  Io,                ///< the file system or a socket failed: may succeed on retry
  LocalDisk,         ///< the local file system as a whole refuses writes (full, read-only, over quota): stop
  AccessDenied,      ///< one path refused access (permission, read-only file, held by another program): that path
                     ///< fails, the others may still work
  Cancelled,         ///< the operation was cancelled: always propagate
  HttpRequest,       ///< the request did not produce a response: retry
  HttpStatus,        ///< the server answered with an error status
  Sync,              ///< a sync run finished with failed files
  Argument,          ///< a caller passed a value outside the contract
  InvalidOperation,  ///< the call is not valid in the current state
};

/// The short name shown for a kind in log lines, for example "IOException".
std::string_view KindName(ErrorKind kind);

/// The launcher's exception: a kind and a message. Subclasses add data (a status code, counts).
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}

  ErrorKind Kind() const { return m_kind; }

 private:
  ErrorKind m_kind;
};

/// Thrown where a stop token was signalled.
class CancelledError : public Error {
 public:
  CancelledError() : Error(ErrorKind::Cancelled, "A operação foi cancelada.") {}
};

/// The kind of a failed local file call's error code (errno values; on Windows also GetLastError codes in the
/// system category): LocalDisk for what concerns the whole file system (no space, quota exceeded, read-only
/// file system), AccessDenied for a refusal of one path (permission denied, operation not permitted, a
/// read-only file; on Windows also a sharing or lock violation and a file mapped by another program), Io for
/// anything else.
ErrorKind LocalErrorKind(const std::error_code& code);

/// The kind of any exception: ours carry it; standard file-system and system errors are classified by
/// LocalErrorKind.
ErrorKind KindOf(const std::exception& error);

/// True when `error` is a cancellation.
bool IsCancellation(const std::exception& error);

/// The kind's short name, ": " and the message; the form every log line uses to report an error.
std::string ErrorText(const std::exception& error);

/// ErrorText of the exception held by `error`; for a non-standard exception "Exception: erro desconhecido".
std::string ErrorText(const std::exception_ptr& error);

}  // namespace vellmar
