#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar {

/// A Semantic Versioning 2.0 version: three numbers, an optional pre-release and optional build
/// metadata. Ordering and equality follow the standard's precedence, so build metadata is ignored.
class SemanticVersion {
 public:
  /// The version written in `text` exactly (no white space, no "v" prefix, no leading zeros in
  /// numbers); none for anything else.
  static std::optional<SemanticVersion> Parse(std::string_view text);

  SemanticVersion() : SemanticVersion(0, 0, 0) {}
  SemanticVersion(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                  std::vector<std::string> preRelease = {}, std::string metadata = {});

  std::uint64_t Major() const { return m_major; }
  std::uint64_t Minor() const { return m_minor; }
  std::uint64_t Patch() const { return m_patch; }
  const std::vector<std::string>& PreRelease() const { return m_preRelease; }
  const std::string& Metadata() const { return m_metadata; }
  bool IsPreRelease() const { return !m_preRelease.empty(); }

  /// The normalised text: "major.minor.patch" and "-" + the pre-release when there is one.
  std::string ToString() const;
  /// The normalised text followed by "+" + the build metadata when there is some.
  std::string ToFullString() const;

  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }

  friend void PrintTo(const SemanticVersion& value, std::ostream* out) { *out << value.ToFullString(); }

 private:
  std::uint64_t m_major;
  std::uint64_t m_minor;
  std::uint64_t m_patch;
  std::vector<std::string> m_preRelease;
  std::string m_metadata;
};

}  // namespace vellmar
