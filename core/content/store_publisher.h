#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stop_token>
#include <string>

#include "content/source_folder.h"
#include "content/windows_names.h"

namespace vellmar {

/// Which layout a publication writes.
enum class StoreLayout {
  /// Content-addressed objects, a manifest per version and a channel pointer.
  Channel,
  /// Every file under its own path plus ".zd-manifest.json" (read by a sync run without a channel).
  Flat,
};

/// Whether an existing, different publication of the same version may be replaced.
enum class ReplaceVersion { Refuse, Force };

/// Whether the caller signs the new pointer (or flat manifest) once the publication is written.
enum class PointerSigning { None, Afterwards };

struct PublishOptions {
  std::filesystem::path Source;
  std::filesystem::path Store;
  std::string Version;
  /// Empty: the store's default pointer "current.json".
  std::string Channel{};
  StoreLayout Layout = StoreLayout::Channel;
  ReplaceVersion Replace = ReplaceVersion::Refuse;
  SymlinkPolicy Symlinks = SymlinkPolicy::Refuse;
  /// Refuse: a source with names that Windows cannot hold (WindowsNames) raises UnsafeNamesError.
  WindowsUnsafeNames UnsafeNames = WindowsUnsafeNames::Refuse;
  /// None refuses a pointer (or flat manifest) that has a statement sidecar: rewritten unsigned, it
  /// would no longer match its statement.
  PointerSigning Signing = PointerSigning::None;
  /// Files hashed and copied at once; 0 uses every core.
  int Parallel = 0;
  /// Objects of at least this many bytes get a block signature beside them (channel layout only),
  /// so that clients holding an older version fetch only the blocks that changed; 0 = none.
  std::int64_t DeltaMinBytes = std::int64_t{8} << 20;
  std::stop_token Cancel{};
};

struct PublishResult {
  int Files = 0;
  std::int64_t Bytes = 0;
  /// Objects (flat layout: files) written by this publication.
  int NewObjects = 0;
  /// Block signatures written by this publication.
  int NewSignatures = 0;
  /// Temporary files that dead publications left in the store (untouched for an hour), removed by
  /// this one before it wrote anything.
  int SweptTemporaries = 0;
  /// True when the same version with the same content was already published.
  bool AlreadyPublished = false;
  /// Store keys of the manifest and of the pointer ("" for the flat layout's pointer).
  std::string ManifestKey;
  std::string PointerKey;
  double HashSeconds = 0;
  double Seconds = 0;

  bool operator==(const PublishResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PublishResult& result);

/// Writes a folder's files into a content store so that a client reading the store at any moment
/// sees either the previous publication or the complete new one: objects and the manifest first,
/// made durable, then the pointer (or the flat manifest) in one rename. Before it writes into a
/// channel store, it removes the temporary files of pointers, manifests, objects and block signatures
/// that publications which died left there, once they have been untouched for an hour (younger ones
/// may belong to a publication running at the same time).
///
/// Refusals happen before anything is written and raise Format (invalid version, channel or path; names
/// Windows cannot hold as UnsafeNamesError),
/// Argument (missing source, symbolic link, special file, reserved name) or InvalidOperation (the
/// version exists with other content and Replace is Refuse; a signed pointer without Signing)
/// errors; I/O failures raise Io errors.
class StorePublisher {
 public:
  static PublishResult Publish(const PublishOptions& options);

  /// True for the kinds that mean "the input was refused" rather than "the publication failed".
  static bool IsRefusal(const std::exception& error);
};

}  // namespace vellmar
