/*
 * Checks how a caught exception or a system error code is turned into display text, an error kind
 * and a reason for a refused file. The two table tests feed each code in twice, once bare and once
 * inside a filesystem_error, so that both routes must give the same answer.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <system_error>

#include "base/file_refusal.h"

namespace vellmar {
namespace {

TEST(ErrorText, NamesTheKindThenTheMessage) {
  EXPECT_EQ(ErrorText(Error(ErrorKind::Format, "versão inválida")), "FormatException: versão inválida");
  EXPECT_EQ(ErrorText(Error(ErrorKind::InvalidData, "x")), "InvalidDataException: x");
  EXPECT_EQ(ErrorText(CancelledError()), "OperationCanceledException: A operação foi cancelada.");
  std::filesystem::filesystem_error io("falhou", std::make_error_code(std::errc::io_error));
  // `rfind(prefix, 0) == 0` means "starts with". Only the prefix is compared because the rest of a
  // filesystem_error's text depends on the standard library.
  EXPECT_EQ(ErrorText(io).rfind("IOException: ", 0), 0u);
  std::filesystem::filesystem_error denied("falhou", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(ErrorText(denied).rfind("UnauthorizedAccessException: ", 0), 0u);
  EXPECT_EQ(ErrorText(std::runtime_error("boom")), "Exception: boom");
  // A thrown int does not derive from std::exception and has no message to show, so a fixed text
  // takes its place.
  EXPECT_EQ(ErrorText(std::make_exception_ptr(42)), "Exception: erro desconhecido");
  EXPECT_TRUE(IsCancellation(CancelledError()));
  EXPECT_FALSE(IsCancellation(io));
}

TEST(LocalErrorKind, OnlyWhatConcernsTheWholeFileSystemIsLocalDisk) {
  // std::errc has no name for an exceeded quota, so that row builds its code from the errno macro,
  // where the platform defines it. The last row uses the iostream category: its number may equal
  // some errno value, so the category has to count as well as the number.
  struct Case {
    const char* Name;
    std::error_code Code;
    ErrorKind Expected;
  } cases[] = {
      {"no space", std::make_error_code(std::errc::no_space_on_device), ErrorKind::LocalDisk},
      {"read-only file system", std::make_error_code(std::errc::read_only_file_system), ErrorKind::LocalDisk},
#ifdef EDQUOT
      {"quota exceeded", std::error_code(EDQUOT, std::generic_category()), ErrorKind::LocalDisk},
#endif
      {"permission denied", std::make_error_code(std::errc::permission_denied), ErrorKind::AccessDenied},
      {"operation not permitted", std::make_error_code(std::errc::operation_not_permitted), ErrorKind::AccessDenied},
      {"I/O error", std::make_error_code(std::errc::io_error), ErrorKind::Io},
      {"missing file", std::make_error_code(std::errc::no_such_file_or_directory), ErrorKind::Io},
      {"another category", std::make_error_code(std::io_errc::stream), ErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LocalErrorKind(c.Code), c.Expected);
    EXPECT_EQ(KindOf(std::filesystem::filesystem_error("falhou", "/d/x", c.Code)), c.Expected);
  }
}

// What the window tells the player comes from this: a permission, a read-only volume, a busy program file.
TEST(FileRefusalOf, NamesWhyTheSystemRefusedAFile) {
  // The reason is separate from the kind tested above: a full disk is LocalDisk there but no
  // refusal here, while a read-only file system is LocalDisk there and ReadOnly here.
  struct Case {
    const char* Name;
    std::error_code Code;
    FileRefusal Expected;
  } cases[] = {
      {"permission denied", std::make_error_code(std::errc::permission_denied), FileRefusal::NoPermission},
      {"operation not permitted", std::make_error_code(std::errc::operation_not_permitted), FileRefusal::NoPermission},
      {"read-only file system", std::make_error_code(std::errc::read_only_file_system), FileRefusal::ReadOnly},
      {"program file busy", std::make_error_code(std::errc::text_file_busy), FileRefusal::InUse},
      {"no space", std::make_error_code(std::errc::no_space_on_device), FileRefusal::None},
      {"missing file", std::make_error_code(std::errc::no_such_file_or_directory), FileRefusal::None},
      {"another category", std::make_error_code(std::io_errc::stream), FileRefusal::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LocalRefusalOf(c.Code), c.Expected);
    EXPECT_EQ(FileRefusalOf(std::filesystem::filesystem_error("falhou", "/d/x", c.Code)), c.Expected);
  }
  // A FileRefusedError carries its own reason, which need not follow from its kind: AccessDenied
  // goes with InUse here. A plain Error of the same kind gives None, so the reason is not guessed
  // from the kind.
  EXPECT_EQ(FileRefusalOf(FileRefusedError(ErrorKind::AccessDenied, FileRefusal::InUse, "x")), FileRefusal::InUse);
  EXPECT_EQ(FileRefusalOf(Error(ErrorKind::AccessDenied, "x")), FileRefusal::None);
  EXPECT_EQ(FileRefusalOf(std::make_exception_ptr(42)), FileRefusal::None);
}

}  // namespace
}  // namespace vellmar
