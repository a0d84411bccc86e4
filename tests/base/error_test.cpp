#include "base/error.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellmar {
namespace {

TEST(ErrorText, NamesTheKindThenTheMessage) {
  EXPECT_EQ(ErrorText(Error(ErrorKind::Format, "versão inválida")), "FormatException: versão inválida");
  EXPECT_EQ(ErrorText(Error(ErrorKind::InvalidData, "x")), "InvalidDataException: x");
  EXPECT_EQ(ErrorText(CancelledError()), "OperationCanceledException: A operação foi cancelada.");
  std::filesystem::filesystem_error io("falhou", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(ErrorText(io).rfind("IOException: ", 0), 0u);
  EXPECT_EQ(ErrorText(std::runtime_error("boom")), "Exception: boom");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(42)), "Exception: erro desconhecido");
  EXPECT_TRUE(IsCancellation(CancelledError()));
  EXPECT_FALSE(IsCancellation(io));
}

}  // namespace
}  // namespace vellmar
