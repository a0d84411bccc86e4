#pragma once

#include <string_view>

#include "content/asset_manifest.h"

namespace vellmar {

/// Streams a manifest document straight into an AssetManifest, without building a JSON tree:
/// manifests list up to hundreds of thousands of files. Same dialect and limits as the strict
/// JsonReader; faults are reported after the whole text parsed, in the order AssetManifest::Parse
/// documents (JSON syntax, root, version, created, files, entries in document order, version text).
class ManifestParser {
 public:
  static AssetManifest Parse(std::string_view json);
};

}  // namespace vellmar
