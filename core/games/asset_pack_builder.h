#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stop_token>
#include <string>

#include <string_view>

#include "content/source_folder.h"
#include "content/windows_names.h"

namespace vellmar {

struct PackBuildOptions {
  std::filesystem::path Source;
  std::filesystem::path Out;
  std::string Version;
  /// Target size of one part before compression; a larger file gets a part of its own.
  std::int64_t PartSize = 256ll << 20;
  /// File name of the index written into Out.
  std::string IndexName = "assets-pack.json";
  SymlinkPolicy Symlinks = SymlinkPolicy::Refuse;
  /// Refuse: a source with names that Windows cannot hold (WindowsNames) raises UnsafeNamesError.
  WindowsUnsafeNames UnsafeNames = WindowsUnsafeNames::Refuse;
  /// Parts written at once; 0 uses every core.
  int Parallel = 0;
  std::stop_token Cancel{};
};

struct PackBuildResult {
  std::int32_t Parts = 0;
  std::int32_t Files = 0;
  /// Bytes of the packed files.
  std::int64_t Bytes = 0;
  /// Bytes of the zip parts.
  std::int64_t PackBytes = 0;
  /// Index key relative to Out, for example "assets-pack.json".
  std::string IndexName;
  double Seconds = 0;

  bool operator==(const PackBuildResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PackBuildResult& result);

/// Builds an install pack of a folder: zip parts under "parts/" and an index beside them, ready to be
/// served next to a store. Entries are named by their relative paths; already-compressed kinds (and
/// files that deflate gains nothing on) are stored, the rest deflated. The index is written last, in one rename, so
/// that a reader sees either the previous pack or the complete new one.
///
/// Refusals happen before anything is written: Format (invalid version, unsafe file path or index
/// name, names Windows cannot hold as UnsafeNamesError), Argument (missing source, symbolic link, special file, output
/// inside the source, part size of 0 or less). I/O failures raise Io errors.
class AssetPackBuilder {
 public:
  static PackBuildResult Build(const PackBuildOptions& options);

  /// True for the kinds that deflate gains nothing on (images, audio, video, archives), by name.
  static bool IsCompressedKind(std::string_view path);

  /// True for the kinds that mean "the input was refused" rather than "building failed".
  static bool IsRefusal(const std::exception& error);
};

}  // namespace vellmar
