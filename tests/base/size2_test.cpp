/*
 * Checks parsing of a width and height joined by a lower-case x, and the way back to text.
 */
#include "base/size2.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

TEST(Size2, ParsesWidthByHeightFrom640By480Up) {
  struct Case {
    const char* text;
    std::optional<Size2> expected;
  } cases[] = {
      {"1920x1080", Size2{1920, 1080}},
      {"640x480", Size2{640, 480}},
      {" 1600 x 900 ", Size2{1600, 900}},
      {"+800x600", Size2{800, 600}},
      {"1920X1080", std::nullopt},
      {"1920x1080x1", std::nullopt},
      {"639x480", std::nullopt},
      {"800x479", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"1.5x600", std::nullopt},
      {"-800x600", std::nullopt},
  };
  // Each side has its own inclusive minimum: 640x480 passes, while 639x480 fails by its width
  // alone and 800x479 by its height alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Size2::Parse(c.text), c.expected);
  }
  EXPECT_EQ((Size2{1920, 1080}).ToString(), "1920x1080");
}

}  // namespace
}  // namespace vellmar
