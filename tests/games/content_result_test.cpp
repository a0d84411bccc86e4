#include "games/content_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace vellmar {
namespace {

// The window names the reason a run failed from this, whether the run stopped or files failed alone.
TEST(ContentResult, RefusalOfTakesTheFailedFilesReasonOrTheErrorsOwn) {
  SyncResult held;
  held.Failed = 1;
  held.FailedRefusal = FileRefusal::InUse;
  EXPECT_EQ(ContentResult::RefusalOf(SyncException("1 arquivos falharam", held)), FileRefusal::InUse);
  EXPECT_EQ(ContentResult::RefusalOf(SyncException("1 arquivos falharam", SyncResult{})), FileRefusal::None);
  EXPECT_EQ(ContentResult::RefusalOf(std::filesystem::filesystem_error(
                "falhou", "/d/x", std::make_error_code(std::errc::permission_denied))),
            FileRefusal::NoPermission);
  EXPECT_EQ(ContentResult::RefusalOf(FileRefusedError(ErrorKind::LocalDisk, FileRefusal::ReadOnly, "x")),
            FileRefusal::ReadOnly);
  EXPECT_EQ(ContentResult::RefusalOf(Error(ErrorKind::HttpStatus, "GET x: HTTP 404")), FileRefusal::None);
}

}  // namespace
}  // namespace vellmar
