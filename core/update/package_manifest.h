#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "update/semantic_version.h"

namespace vellmar {

/// The package description an install keeps in "current/sq.version" (and a package carries as its
/// ".nuspec"): an XML document <package><metadata> with id, title, version, channel, mainExe, ...
struct PackageManifest {
  std::string Id;
  std::string Title;
  SemanticVersion Version;
  std::string Channel;
  std::string MainExe;

  bool operator==(const PackageManifest&) const = default;
  std::string ToString() const;
  friend void PrintTo(const PackageManifest& value, std::ostream* out) { *out << value.ToString(); }

  /// The manifest in `text`; none when the document is not well-formed XML (a document type
  /// declaration counts as malformed), its root is not "package" with a "metadata" child, or the
  /// id or a semantic version is missing. Element names are matched without their namespace
  /// prefix; texts are trimmed.
  static std::optional<PackageManifest> Parse(std::string_view text);
  /// The document Parse reads back: an XML declaration and <package><metadata> with id, title,
  /// version (full text), channel and mainExe (empty ones left out), texts escaped.
  std::string ToXml() const;

  /// Parse of the file at `path`; none when it cannot be read.
  static std::optional<PackageManifest> Read(const std::filesystem::path& path);
};

}  // namespace vellmar
