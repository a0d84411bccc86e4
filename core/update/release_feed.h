#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "update/semantic_version.h"

namespace vellmar {

/// What a release package holds: the whole program, or the difference to the previous release.
enum class ReleaseAssetType { Full, Delta };

/// One package of a release feed.
struct ReleaseAsset {
  std::string PackageId;
  SemanticVersion Version;
  ReleaseAssetType Type = ReleaseAssetType::Full;
  std::string FileName;
  /// 40 lowercase hexadecimal digits, or empty.
  std::string SHA1;
  /// 64 lowercase hexadecimal digits, or empty (older feeds).
  std::string SHA256;
  std::int64_t Size = 0;
  std::string NotesMarkdown;
  std::string NotesHtml;

  bool operator==(const ReleaseAsset&) const = default;
  std::string ToString() const;
  friend void PrintTo(const ReleaseAsset& value, std::ostream* out) { *out << value.ToString(); }
};

/// The release feed of one channel, the document "releases.<channel>.json" of an update location.
struct ReleaseFeed {
  std::vector<ReleaseAsset> Assets;

  bool operator==(const ReleaseFeed&) const = default;

  /// The feed's file name for `channel`.
  static std::string FileNameFor(std::string_view channel) { return "releases." + std::string(channel) + ".json"; }

  /// Reads a feed document: {"Assets": [...]}, member names matched ignoring letter case, unknown
  /// members ignored, JSON null an empty feed. An asset is skipped when its version is not a
  /// semantic version, its type is neither "Full" nor "Delta" (letter case ignored), its file name
  /// fails IsValidName, its size is not a whole number from 0 up, or a hash it gives is malformed.
  /// A document that is not JSON, or not an object or null, raises a Format error.
  static ReleaseFeed Parse(std::string_view text);

  /// The document Parse reads back: {"Assets": [...]} with every field of each asset, indented.
  std::string ToJson() const;

  /// A file name or channel that is safe as one path segment: only ASCII letters, digits, ".", "_"
  /// and "-", at least one character, and neither "." nor "..".
  static bool IsValidName(std::string_view name);
};

}  // namespace vellmar
