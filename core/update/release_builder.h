#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "content/signing_key.h"
#include "content/store_signature.h"
#include "update/release_feed.h"

namespace vellmar {

struct ReleaseOptions {
  /// The built program: every file below it goes into the package.
  std::filesystem::path Built;
  /// The update location's folder: the package and "releases.<channel>.json" are written there.
  std::filesystem::path Feed;
  std::string Version;
  std::string Channel = "win";
  std::string PackageId = "Vellmar";
  std::string Title = "Vellmar Online";
  /// The program the updater starts, relative to Built; empty: "vellmar-launcher.exe" or
  /// "vellmar-launcher", whichever is there.
  std::string MainExe;
  /// Replace a release of the same version already in the feed instead of refusing.
  bool Replace = false;
  /// With keys, the feed is signed (FeedSignature) for `ValidFor` from now.
  std::vector<SigningKey> Keys;
  std::chrono::seconds ValidFor{std::chrono::hours(24 * 30)};
  std::stop_token Cancel;
};

struct ReleaseResult {
  /// The new full release as the feed lists it.
  ReleaseAsset Asset;
  std::filesystem::path FeedFile;
  int Files = 0;
  /// The feed's signed statement, when keys were given.
  std::optional<SignedStatement> Statement;
};

/// Publishes a built launcher as a full release of the update layer: a package
/// "<id>-<version>-full.nupkg" (a zip archive holding the package description "<id>.nuspec" at its
/// root and the program's files below "lib/app/") with its size and hashes added to the channel's
/// release feed, which is created when missing. The package is complete and durable before the feed
/// names it, and the feed is replaced in one rename. Only full packages are written: the deltas the
/// update layer can apply are made by the updater's own tooling.
///
/// Refusals happen before anything is written: Format errors (invalid version, channel or id),
/// Argument errors (missing folder, feed folder inside it, no main program, symbolic link or special
/// file) and InvalidOperation errors (the version is already in the feed and Replace is off, or the
/// feed is signed and no key is given). I/O failures raise Io errors.
class ReleaseBuilder {
 public:
  static ReleaseResult Release(const ReleaseOptions& options);

  /// The package file name of `id` at `version`.
  static std::string PackageFileName(const std::string& id, const SemanticVersion& version);
};

}  // namespace vellmar
