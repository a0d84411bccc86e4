/*
 * Checks that HasVisibleWindow answers nullopt, not false, with DISPLAY empty or naming display
 * 97531.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/system_info.h"
#include "support/scoped_variable.h"

namespace vellmar {
namespace {

TEST(VisibleWindow, UnknownWithoutADisplayToAsk) {
  for (const char* display : {"", ":97531"}) {
    SCOPED_TRACE(display);
    // Destroyed at the end of each pass, before the next value.
    test::ScopedVariable variable("DISPLAY", display);
    EXPECT_EQ(platform::HasVisibleWindow(platform::ProcessId()), std::nullopt);
  }
}

}  // namespace
}  // namespace vellmar
