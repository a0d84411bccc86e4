/*
 * Ties Windows error codes to the project's ErrorKind and FileRefusal through two tables. The
 * first test asks WindowsErrorKind directly and then looks at the Error that ThrowFileError raises
 * for the same code, so the two must agree. The second asks FileRefusalOf about that raised error
 * and about a standard filesystem_error with the same code. The two classifications are separate:
 * a write-protected disk is LocalDisk as a kind but ReadOnly as a refusal.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_refusal.h"
#include "platform/file_error.h"
#include "platform/windows_error.h"

namespace vellmar {
namespace {

TEST(WindowsErrorKind, OnlyWhatConcernsTheWholeVolumeIsLocalDisk) {
  // The two quota rows differ on purpose: "quota exceeded" counts as LocalDisk, while
  // ERROR_NOT_ENOUGH_QUOTA concerns a process and stays Io, like other codes without a kind of
  // their own here.
  struct Case {
    const char* Name;
    unsigned long Code;
    ErrorKind Expected;
  } cases[] = {
      {"disk full", ERROR_DISK_FULL, ErrorKind::LocalDisk},
      {"handle disk full", ERROR_HANDLE_DISK_FULL, ErrorKind::LocalDisk},
      {"quota exceeded", 1295, ErrorKind::LocalDisk},
      {"write-protected", ERROR_WRITE_PROTECT, ErrorKind::LocalDisk},
      {"access denied", ERROR_ACCESS_DENIED, ErrorKind::AccessDenied},
      {"sharing violation", ERROR_SHARING_VIOLATION, ErrorKind::AccessDenied},
      {"lock violation", ERROR_LOCK_VIOLATION, ErrorKind::AccessDenied},
      {"mapped by another program", ERROR_USER_MAPPED_FILE, ErrorKind::AccessDenied},
      {"delete pending", ERROR_DELETE_PENDING, ErrorKind::AccessDenied},
      {"missing file", ERROR_FILE_NOT_FOUND, ErrorKind::Io},
      {"process quota", ERROR_NOT_ENOUGH_QUOTA, ErrorKind::Io},
      {"device error", ERROR_CRC, ErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::WindowsErrorKind(c.Code), c.Expected);
    try {
      platform::ThrowFileError("falha ao abrir", std::filesystem::path(L"C:\\x"), static_cast<int>(c.Code));
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), c.Expected);
    }
  }
}

// "Invalid handle", "Invalid parameter" and "Access denied" say nothing to a player: the window names the
// reason these codes stand for.
TEST(WindowsErrorKind, FileCallsSayWhyTheSystemRefused) {
  // A full disk expects None: it is no refusal of this particular file, and its LocalDisk kind
  // already tells the cause.
  struct Case {
    const char* Name;
    unsigned long Code;
    FileRefusal Expected;
  } cases[] = {
      {"reserved device name", ERROR_INVALID_HANDLE, FileRefusal::NameNotAllowed},
      {"trailing dot", ERROR_INVALID_NAME, FileRefusal::NameNotAllowed},
      {"invalid parameter", ERROR_INVALID_PARAMETER, FileRefusal::NameNotAllowed},
      {"sharing violation", ERROR_SHARING_VIOLATION, FileRefusal::InUse},
      {"lock violation", ERROR_LOCK_VIOLATION, FileRefusal::InUse},
      {"mapped by another program", ERROR_USER_MAPPED_FILE, FileRefusal::InUse},
      {"write-protected", ERROR_WRITE_PROTECT, FileRefusal::ReadOnly},
      {"access denied", ERROR_ACCESS_DENIED, FileRefusal::NoPermission},
      {"disk full", ERROR_DISK_FULL, FileRefusal::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      platform::ThrowFileError("falha ao abrir", std::filesystem::path(L"C:\\x"), static_cast<int>(c.Code));
    } catch (const std::exception& error) {
      EXPECT_EQ(FileRefusalOf(error), c.Expected);
    }
    // On Windows system_category takes its values as Win32 codes, so this is the form in which
    // std::filesystem itself reports the same failure.
    std::filesystem::filesystem_error system("falhou",
                                             std::error_code(static_cast<int>(c.Code), std::system_category()));
    EXPECT_EQ(FileRefusalOf(system), c.Expected);
  }
}

}  // namespace
}  // namespace vellmar
