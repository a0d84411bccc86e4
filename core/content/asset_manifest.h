#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "content/manifest_entry.h"
#include "content/manifest_table.h"

namespace vellmar {

/// The files of one version of a content set, and the validation helpers that every part touching
/// install folders shares. Immutable; copies are cheap and share the same file table.
class AssetManifest {
 public:
  /// Builds a manifest; the version must pass AssertVersion and the sizes must add up within 64 bits
  /// (Format errors otherwise).
  AssetManifest(std::string version, std::string created, ManifestTable files);

  const std::string& Version() const { return m_data->Version; }
  /// The creation stamp exactly as the publisher wrote it.
  const std::string& Created() const { return m_data->Created; }
  /// Relative path ("/" separators, exact comparison) to entry, in path order.
  const ManifestTable& Files() const { return m_data->Files; }
  /// Sum of all entry sizes.
  std::int64_t TotalBytes() const { return m_data->TotalBytes; }

  /// Parses a strict-JSON manifest document; every fault is a Format error naming it.
  static AssetManifest Parse(std::string_view json);

  /// `text` when it is a valid version (1 to 128 of A-Z a-z 0-9 . _ -, first a letter or digit);
  /// otherwise a Format error "versão inválida ...".
  static const std::string& AssertVersion(const std::string& text);
  static bool IsVersion(std::string_view text);
  /// Exactly 64 characters of 0-9 a-f.
  static bool IsSha256(std::string_view text);
  /// A relative "/" path of 1 to 1024 UTF-16 units, valid UTF-8, without control characters, ":"
  /// or "\", whose segments are non-empty and neither "." nor "..". Only safe paths may touch disk.
  static bool IsSafePath(std::string_view path);
  /// The path in URL form: every segment percent-encoded as an RFC 3986 data string.
  static std::string FlatKey(std::string_view path);
  /// Ordinal comparison by UTF-16 code units (negative, zero, positive); a proper prefix sorts first.
  static int ComparePaths(std::string_view a, std::string_view b);

  /// For an audio/ path: the ".ogg" counterpart of a ".wav" (or extensionless) file; else none.
  static std::optional<std::string> OggOfAudioWav(std::string_view path);
  /// The manifest without the ".wav" files whose ".ogg" counterpart it also lists.
  static AssetManifest WithoutShadowedWav(const AssetManifest& manifest);
  /// For a ".jpg", ".jpeg" or ".png" path outside ui/: its ".ktx2" counterpart; else none.
  static std::optional<std::string> KtxOfTexture(std::string_view path);
  /// The manifest without the images whose ".ktx2" counterpart it lists, unless two images claim
  /// the same ".ktx2" or the image is one of the fixed exceptions.
  static AssetManifest WithoutShadowedTextures(const AssetManifest& manifest);

 private:
  friend class ManifestParser;
  /// For a parser that summed the sizes already.
  AssetManifest(std::string version, std::string created, ManifestTable files, std::int64_t totalBytes);

  struct Data {
    std::string Version;
    std::string Created;
    ManifestTable Files;
    std::int64_t TotalBytes = 0;
  };

  std::shared_ptr<const Data> m_data;
};

}  // namespace vellmar
