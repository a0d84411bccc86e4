/*
 * Checks the mapping from an exception to the exit status of the store command: 2 for refused
 * input, 3 for trouble with the store, 4 for the local disk, 1 for the rest and 130 for an
 * interruption. Each case holds a function that throws, and the test catches the result as
 * std::exception and passes it to ExitStatusOf, once plainly and once as interrupted.
 */
#include "exit_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "content/asset_sync.h"
#include "net/http_status_exception.h"

namespace vellmar {
namespace {

using store::ExitStatusOf;
using store::Interrupted;

std::filesystem::filesystem_error DiskError(std::errc code) {
  return std::filesystem::filesystem_error("write", "/d/x", std::make_error_code(code));
}

// Carries no cause of its own, so alone it maps to 1; the nested cases below show a cause changing
// that.
SyncException FailedFiles() {
  SyncResult result;
  result.Failed = 1;
  return SyncException("1 arquivos falharam (primeiros: a)", result);
}

/// Throws `outer` with `cause` nested in it, the way a run reports what made its files fail.
template <typename Cause, typename Outer>
std::function<void()> Nested(Cause cause, Outer outer) {
  // Both exceptions are captured by value, because the function runs long after the arguments of
  // Nested are gone.
  return [cause, outer] {
    try {
      throw cause;
    } catch (...) {
      // Must run inside the handler: std::throw_with_nested stores the exception being handled at
      // that moment as the cause. The thrown object also derives from Outer, so it can still be
      // caught as std::exception.
      std::throw_with_nested(outer);
    }
  };
}

template <typename E>
std::function<void()> Throw(E error) {
  // E is deduced from the argument, so the exception is thrown with its full type and not cut down
  // to a base class.
  return [error] { throw error; };
}

TEST(StoreExitStatus, EachKindOfFailureHasItsStatus) {
  struct Case {
    const char* Name;
    std::function<void()> Fail;
    int Expected;
  } cases[] = {
      {"malformed manifest", Throw(Error(ErrorKind::Format, "manifest: tamanho total grande demais")), 2},
      {"bad argument", Throw(Error(ErrorKind::Argument, "pasta de origem não encontrada")), 2},
      {"standard invalid argument", Throw(std::invalid_argument("x")), 2},
      {"store status", Throw(HttpStatusException("classic.json", 403)), 3},
      {"store unreachable", Throw(Error(ErrorKind::HttpRequest, "connection refused")), 3},
      {"store 404", Throw(Error(ErrorKind::NotFound, "https://s/x.json: HTTP 404")), 3},
      {"local disk kind", Throw(Error(ErrorKind::LocalDisk, "sem espaço")), 4},
      {"a path refused outside the files of a sync", Throw(Error(ErrorKind::AccessDenied, "pasta")), 4},
      {"disk full", Throw(DiskError(std::errc::no_space_on_device)), 4},
      {"read-only", Throw(DiskError(std::errc::read_only_file_system)), 4},
      {"permission denied", Throw(DiskError(std::errc::permission_denied)), 4},
      {"other I/O error", Throw(DiskError(std::errc::io_error)), 1},
      {"content mismatch", Throw(Error(ErrorKind::InvalidData, "conteúdo não confere")), 1},
      {"failed files", Throw(FailedFiles()), 1},
      {"failed files, store cause", Nested(HttpStatusException("objects/ab/cd", 500), FailedFiles()), 3},
      {"failed files, unreachable cause", Nested(Error(ErrorKind::HttpRequest, "timeout"), FailedFiles()), 3},
      {"failed files, disk cause", Nested(DiskError(std::errc::no_space_on_device), FailedFiles()), 4},
      {"failed files, content cause", Nested(Error(ErrorKind::InvalidData, "x"), FailedFiles()), 1},
      {"I/O error, disk cause", Nested(DiskError(std::errc::read_only_file_system), Error(ErrorKind::Io, "x")), 4},
      {"format error keeps its own status",
       Nested(DiskError(std::errc::no_space_on_device), Error(ErrorKind::Format, "x")), 2},
      {"a document's time limit, not the user's stop",
       Throw(Error(ErrorKind::Cancelled, "GET current.json: sem resposta em 45 s")), 3},
      {"unknown exception", Throw(std::runtime_error("x")), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      // Fail is expected to throw, so the line after it is reached only when a case is broken.
      c.Fail();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& error) {
      // Catching by reference keeps the full type and the nested cause for ExitStatusOf to look
      // at.
      EXPECT_EQ(ExitStatusOf(error), c.Expected);
      // Whatever error an interrupted command ends with, the interruption decides.
      EXPECT_EQ(ExitStatusOf(error, Interrupted::Yes), 130);
    }
  }
}

}  // namespace
}  // namespace vellmar
