/*
 * Runs a call that should fail and returns its message; an exception other than Error passes
 * through to the caller.
 */
#include "support/error_message.h"

#include <gtest/gtest.h>

namespace vellmar::test {

std::string ErrorMessage(ErrorKind kind, const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), kind) << error.what();
    return error.what();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

}  // namespace vellmar::test
