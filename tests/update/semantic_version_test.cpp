/*
 * Checks that version text is accepted only in strict semantic form, and that parsed versions are
 * ordered by precedence. Both tests are driven by tables and go through SemanticVersion::Parse,
 * which answers with an empty optional on bad text.
 */
#include <gtest/gtest.h>

#include "update/semantic_version.h"

namespace vellmar {
namespace {

// Leading zeros are refused in the core numbers and in numeric pre-release parts, yet build
// metadata may be "001". The twenty nines do not fit in 64 bits and must be rejected, not wrapped.
TEST(SemanticVersion, ParsesOnlyExactSemanticVersions) {
  struct Case {
    const char* text;
    const char* normalised;  // nullptr: rejected
    const char* full;
  } cases[] = {
      {"1.0.0", "1.0.0", "1.0.0"},
      {"0.0.0", "0.0.0", "0.0.0"},
      {"10.20.30", "10.20.30", "10.20.30"},
      {"1.2.3-beta.1", "1.2.3-beta.1", "1.2.3-beta.1"},
      {"1.2.3-rc-1.x-y", "1.2.3-rc-1.x-y", "1.2.3-rc-1.x-y"},
      {"1.2.3+build.5", "1.2.3", "1.2.3+build.5"},
      {"1.2.3-alpha+001", "1.2.3-alpha", "1.2.3-alpha+001"},
      {"", nullptr, nullptr},
      {"1.0", nullptr, nullptr},
      {"1.0.0.0", nullptr, nullptr},
      {"v1.0.0", nullptr, nullptr},
      {" 1.0.0", nullptr, nullptr},
      {"01.0.0", nullptr, nullptr},
      {"1.0.0-01", nullptr, nullptr},
      {"1.0.0-", nullptr, nullptr},
      {"1.0.0-a..b", nullptr, nullptr},
      {"1.0.0+", nullptr, nullptr},
      {"1.0.0-a_b", nullptr, nullptr},
      {"1.-1.0", nullptr, nullptr},
      {"99999999999999999999.0.0", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = SemanticVersion::Parse(c.text);
    ASSERT_EQ(version.has_value(), c.normalised != nullptr);
    if (!version) continue;
    EXPECT_EQ(version->ToString(), c.normalised);
    EXPECT_EQ(version->ToFullString(), c.full);
  }
}

// Numeric parts compare as numbers, so beta.2 ranks below beta.11, and below alphabetic ones, so
// alpha.1 ranks below alpha.beta.
TEST(SemanticVersion, OrdersByPrecedenceIgnoringBuildMetadata) {
  // Each version ranks strictly below the next one.
  const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.1",        "1.1.0",         "1.10.0",
                             "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(*SemanticVersion::Parse(ascending[i]), *SemanticVersion::Parse(ascending[i + 1]));
    EXPECT_GT(*SemanticVersion::Parse(ascending[i + 1]), *SemanticVersion::Parse(ascending[i]));
  }
  // Equal versions can therefore still differ in ToFullString.
  EXPECT_EQ(*SemanticVersion::Parse("1.0.0+a"), *SemanticVersion::Parse("1.0.0+b"));
  EXPECT_NE(*SemanticVersion::Parse("1.0.0-A"), *SemanticVersion::Parse("1.0.0-a"));
}

}  // namespace
}  // namespace vellmar
