/*
 * Checks which ErrorKind a failed libzip write is given, with the system error stored in the
 * archive deciding between disk, access and general I/O trouble.
 */
#include "base/zip_open.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(ZipWriteErrorKind, AFailedWriteIsSortedByTheSystemErrorBehindIt) {
  test::TempDir dir;
  struct Case {
    const char* name;
    int zipError;
    int systemError;
    ErrorKind kind;
  } cases[] = {
      {"disk full", ZIP_ER_WRITE, ENOSPC, ErrorKind::LocalDisk},
      {"read-only disk", ZIP_ER_WRITE, EROFS, ErrorKind::LocalDisk},
      {"write denied", ZIP_ER_OPEN, EACCES, ErrorKind::AccessDenied},
      {"a device error", ZIP_ER_WRITE, EIO, ErrorKind::Io},
      {"no system error behind it", ZIP_ER_MEMORY, 0, ErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = 0;
    zip_t* archive = ZipOpen(dir / "part.zip", ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    // Planting the error in the archive avoids the need for a disk that is really full or
    // read-only.
    zip_error_set(zip_get_error(archive), c.zipError, c.systemError);
    EXPECT_EQ(ZipWriteErrorKind(archive), c.kind);
    // Frees the handle without writing the archive out, which zip_close would try to do.
    zip_discard(archive);
  }
}

}  // namespace
}  // namespace vellmar
