/*
 * Checks that HasVisibleWindow answers nullopt rather than false when DISPLAY is empty or names
 * display 97531.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/system_info.h"

namespace vellmar {
namespace {

TEST(VisibleWindow, UnknownWithoutADisplayToAsk) {
  const char* saved = std::getenv("DISPLAY");
  // A copy, because setenv may invalidate the pointer; `saved` then only tells whether DISPLAY was
  // set.
  std::string previous = saved ? saved : "";
  for (const char* display : {"", ":97531"}) {
    SCOPED_TRACE(display);
    ::setenv("DISPLAY", display, 1);
    EXPECT_EQ(platform::HasVisibleWindow(platform::ProcessId()), std::nullopt);
  }
  if (saved) {
    ::setenv("DISPLAY", previous.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace vellmar
