#include "exit_status.h"

#include <cstdio>
#include <optional>
#include <string>

#include "base/error.h"

namespace vellmar::store {

namespace {

std::optional<int> StatusOfKind(ErrorKind kind) {
  switch (kind) {
    // Only the user's stop is an interruption (the caller says so); a cancellation without one is a
    // time limit of the store's requests, such as the 45 s of a text document.
    case ErrorKind::Cancelled: return kExitStore;
    case ErrorKind::Format:
    case ErrorKind::Argument: return kExitUsage;
    // The tool's only source of NotFound is a 404 of the store: local paths are checked by the option parser.
    case ErrorKind::NotFound:
    case ErrorKind::HttpRequest:
    case ErrorKind::HttpStatus: return kExitStore;
    // A path refused at the top of a command (the folder itself, the state file) stops it like a full
    // disk; a sync reports the files it could not write as failed files instead.
    case ErrorKind::LocalDisk:
    case ErrorKind::AccessDenied: return kExitLocalDisk;
    default: return std::nullopt;
  }
}

/// The store or disk status of the cause nested in `error`, searched down the chain.
std::optional<int> CauseStatus(const std::exception& error) {
  auto* nested = dynamic_cast<const std::nested_exception*>(&error);
  if (!nested || !nested->nested_ptr()) return std::nullopt;
  try {
    nested->rethrow_nested();
  } catch (const std::exception& cause) {
    std::optional<int> status = StatusOfKind(KindOf(cause));
    if (status == kExitStore || status == kExitLocalDisk) return status;
    return CauseStatus(cause);
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::string_view ExitStatusHelp() {
  return "Exit status:\n"
         "  0    success\n"
         "  1    the content failed (files that did not download, verify or get written, a folder that needs a sync)\n"
         "  2    usage error or malformed input\n"
         "  3    the store could not be reached, answered an error or did not answer in time\n"
         "  4    local disk error: full, read-only, quota, no permission for the folder itself\n"
         "  130  interrupted: run the same command again to resume";
}

int ExitStatusOf(const std::exception& error, Interrupted interrupted) {
  if (interrupted == Interrupted::Yes) return kExitInterrupted;
  ErrorKind kind = KindOf(error);
  if (std::optional<int> status = StatusOfKind(kind)) return *status;
  // A failed sync and a bare I/O error name no cause of their own; a store or disk failure behind them does.
  if (kind == ErrorKind::Sync || kind == ErrorKind::Io) return CauseStatus(error).value_or(kExitFailed);
  return kExitFailed;
}

std::string EndingText(const std::exception& error, const std::stop_token& interrupt) {
  if (interrupt.stop_requested()) return ErrorText(CancelledError());
  return ErrorText(error);
}

int ExitStatusAfter(const std::exception& error, const std::stop_token& interrupt) {
  if (!interrupt.stop_requested()) return ExitStatusOf(error);
  std::fputs((std::string(kResumeHint) + "\n").c_str(), stderr);
  std::fflush(stderr);
  return ExitStatusOf(error, Interrupted::Yes);
}

}  // namespace vellmar::store
