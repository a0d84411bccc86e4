#pragma once

#include <string>
#include <string_view>

namespace vellmar {

/// `text` (UTF-8) with every letter in the form Windows compares file names by: each character is
/// replaced by its simple upper-case mapping, one character for one (so "ß" stays, "é" becomes "É").
/// Two names that a case-insensitive folder takes for the same file have equal folded forms.
/// Malformed UTF-8 bytes pass unchanged.
std::string CaseFold(std::string_view text);

/// True when CaseFold(a) == CaseFold(b).
bool EqualsCaseFolded(std::string_view a, std::string_view b);

}  // namespace vellmar
