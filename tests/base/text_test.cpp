/*
 * Covers strict integer parsing, number formatting with one decimal, and the trimming and ASCII
 * case helpers. Formatting takes its decimal separator from the NumberCulture passed in or,
 * without one, from a current culture shared by the process, so a test that changes that culture
 * has to put it back.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

TEST(ParseInt32, ReadsInvariantIntegers) {
  struct Case {
    const char* text;
    // Nothing is clamped or cut short: one past INT32_MAX gives nullopt, and so does a number
    // followed by more text, as in "8 8".
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"8", 8},
      {" 8 ", 8},
      {"+8", 8},
      {"-5", -5},
      {"\t12\r\n", 12},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+-1", std::nullopt},
      {"8 8", std::nullopt},
      {"abc", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInt32(c.text), c.expected);
  }
}

TEST(Mb, FormatsMebibytesWithOneDecimal) {
  EXPECT_EQ(Mb(0), "0.0 MB");
  EXPECT_EQ(Mb(1048576), "1.0 MB");
  EXPECT_EQ(Mb(1572864), "1.5 MB");
  EXPECT_EQ(Mb(5LL * 1024 * 1024 * 1024), "5120.0 MB");
}

TEST(Mb, WritesTheCulturesDecimalSeparator) {
  const NumberCulture comma{","};
  // 13107200 / 1048576 is exactly 12.5, and 104857 is just under a tenth of 1048576, so it rounds
  // up to 0,1.
  EXPECT_EQ(Mb(13107200, comma), "12,5 MB");
  EXPECT_EQ(Mb(104857, comma), "0,1 MB");
  EXPECT_EQ(Mb(13107200, NumberCulture::Invariant()), "12.5 MB");
  // 3.25 is a tie between 3,2 and 3,3; the added 1e-9 lifts it over, so the result does not hang
  // on how ties are rounded.
  EXPECT_EQ(WithOneDecimal(3.25 + 1e-9, comma), "3,3");
  EXPECT_EQ(WithOneDecimal(1024, NumberCulture{"\u066B"}), "1024\u066B0");
}

TEST(Mb, FollowsTheProcessCultureWhenNoneIsGiven) {
  NumberCulture::SetCurrent({","});
  std::string mb = Mb(13107200);
  std::string seconds = WithOneDecimal(0.25 + 1e-9);
  // Restored before the checks, because a comma left in place would change later Mb calls in the
  // same process.
  NumberCulture::SetCurrent(NumberCulture::Invariant());
  EXPECT_EQ(mb, "12,5 MB");
  EXPECT_EQ(seconds, "0,3");
}

TEST(Text, TrimAndCaseHelpers) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_TRUE(EqualsIgnoreCase("UpdateURL", "updateUrl"));
  EXPECT_FALSE(EqualsIgnoreCase("update", "updates"));
  EXPECT_EQ(ToLowerAscii("ENG Ç"), "eng Ç");
}

}  // namespace
}  // namespace vellmar
