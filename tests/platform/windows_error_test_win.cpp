#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_error.h"
#include "platform/windows_error.h"

namespace vellmar {
namespace {

TEST(WindowsErrorKind, OnlyWhatConcernsTheWholeVolumeIsLocalDisk) {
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

}  // namespace
}  // namespace vellmar
