#pragma once

#include <gmock/gmock.h>

#include <string>

namespace vellmar::test {

/// Matches a text that `pattern` (ECMAScript syntax of std::regex) matches as a whole. Unlike
/// GoogleTest's MatchesRegex it reads the same on every platform (classes, counted repeats, UTF-8 bytes).
testing::Matcher<const std::string&> MatchesFully(const std::string& pattern);

}  // namespace vellmar::test
