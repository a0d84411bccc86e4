/*
 * Parses, prints and orders semantic versions. Parse cuts the text from its end, first the build
 * metadata, then the pre-release, and requires three plain numbers in what remains. Its checks
 * rule out leading zeros in numeric identifiers, and CompareIdentifier relies on that to compare
 * numbers by length. The ordering leaves metadata out, and ToString omits it where ToFullString
 * keeps it.
 */
#include "update/semantic_version.h"

#include <algorithm>

namespace vellmar {

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentifierChar(char c) {
  return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for empty text too, so callers that parse input test for emptiness first.
bool AllDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), IsAsciiDigit); }

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  if (text.empty() || !AllDigits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a 5 still fits and gives the 64-bit maximum, while a 6 is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Returns at least one part and keeps empty ones: "1..2" gives "1", "" and "2", which lets the
// callers reject doubled or trailing separators. The parts are views into the given text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool ValidIdentifiers(const std::vector<std::string_view>& identifiers, bool numericMayNotLeadWithZero) {
  for (std::string_view identifier : identifiers) {
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), IsIdentifierChar)) return false;
    // ParseNumber does the test, so "01" fails while "0" and "0a" pass; a number beyond 64 bits is
    // refused as well.
    if (numericMayNotLeadWithZero && AllDigits(identifier) && !ParseNumber(identifier)) return false;
  }
  return true;
}

std::strong_ordering CompareIdentifier(const std::string& a, const std::string& b) {
  bool aNumeric = AllDigits(a);
  bool bNumeric = AllDigits(b);
  if (aNumeric && bNumeric) {
    // Without leading zeros the longer number is the larger, so 9 ranks below 10 although "9"
    // sorts after "1". At equal length, text order is numeric order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens, so "1.0.0-1" comes before
  // "1.0.0-alpha".
  if (aNumeric != bNumeric) return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::Parse(std::string_view text) {
  std::string_view rest = text;
  std::string metadata;
  // The metadata goes first because it may contain hyphens: in "1.0.0+build-5" the hyphen must not
  // be taken for the start of a pre-release.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view meta = rest.substr(plus + 1);
    if (!ValidIdentifiers(Split(meta, '.'), false)) return std::nullopt;
    metadata = std::string(meta);
    rest = rest.substr(0, plus);
  }
  std::vector<std::string> preRelease;
  // Only the first hyphen separates, so "1.0.0-rc-1" has the single identifier "rc-1".
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto identifiers = Split(rest.substr(dash + 1), '.');
    if (!ValidIdentifiers(identifiers, true)) return std::nullopt;
    preRelease.assign(identifiers.begin(), identifiers.end());
    rest = rest.substr(0, dash);
  }
  auto numbers = Split(rest, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = ParseNumber(numbers[0]);
  auto minor = ParseNumber(numbers[1]);
  auto patch = ParseNumber(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return SemanticVersion(*major, *minor, *patch, std::move(preRelease), std::move(metadata));
}

SemanticVersion::SemanticVersion(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                                 std::vector<std::string> preRelease, std::string metadata)
    : m_major(major),
      m_minor(minor),
      m_patch(patch),
      m_preRelease(std::move(preRelease)),
      m_metadata(std::move(metadata)) {}

std::string SemanticVersion::ToString() const {
  std::string text = std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_patch);
  for (std::size_t i = 0; i < m_preRelease.size(); ++i) text += (i == 0 ? "-" : ".") + m_preRelease[i];
  return text;
}

std::string SemanticVersion::ToFullString() const {
  return m_metadata.empty() ? ToString() : ToString() + "+" + m_metadata;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = m_major <=> other.m_major; c != 0) return c;
  if (auto c = m_minor <=> other.m_minor; c != 0) return c;
  if (auto c = m_patch <=> other.m_patch; c != 0) return c;
  // A release ranks above every pre-release of the same numbers.
  if (m_preRelease.empty() || other.m_preRelease.empty()) {
    // Compares two booleans, with true above false: the side without a pre-release is the greater.
    return m_preRelease.empty() <=> other.m_preRelease.empty();
  }
  std::size_t common = std::min(m_preRelease.size(), other.m_preRelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = CompareIdentifier(m_preRelease[i], other.m_preRelease[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list ranks higher: "1.0.0-rc" comes before
  // "1.0.0-rc.1".
  return m_preRelease.size() <=> other.m_preRelease.size();
}

}  // namespace vellmar
