/*
 * Wraps std::regex_match as a GoogleMock matcher, so that a failed expectation prints the pattern.
 */
#include "support/full_regex.h"

#include <regex>

namespace vellmar::test {

namespace {

class FullRegexMatcher : public testing::MatcherInterface<const std::string&> {
 public:
  // m_regex is built from the member, as the parameter has been moved from; m_pattern must
  // therefore stay declared before m_regex.
  explicit FullRegexMatcher(std::string pattern) : m_pattern(std::move(pattern)), m_regex(m_pattern) {}

  bool MatchAndExplain(const std::string& text, testing::MatchResultListener*) const override {
    return std::regex_match(text, m_regex);
  }
  void DescribeTo(std::ostream* out) const override { *out << "matches the regular expression " << m_pattern; }
  void DescribeNegationTo(std::ostream* out) const override {
    *out << "does not match the regular expression " << m_pattern;
  }

 private:
  std::string m_pattern;
  std::regex m_regex;
};

}  // namespace

testing::Matcher<const std::string&> MatchesFully(const std::string& pattern) {
  // MakeMatcher takes ownership of the raw pointer.
  return testing::MakeMatcher(new FullRegexMatcher(pattern));
}

}  // namespace vellmar::test
