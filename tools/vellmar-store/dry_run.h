#pragma once

#include <filesystem>
#include <stop_token>

#include "content/asset_manifest.h"
#include "sync_events.h"

namespace vellmar::store {

enum class HashUnknown { No, Yes };

/// The plan of `sync --dry-run`: sorts the manifest's files as the sync run would, reading only
/// lengths and the install state, and writes nothing. Files of the right length that the state does
/// not record are hashed only with HashUnknown::Yes; otherwise they count as to adopt.
class DryRun {
 public:
  static SyncPlan Plan(const AssetManifest& manifest, const std::filesystem::path& dir, HashUnknown hash,
                       const std::stop_token& cancel);
};

}  // namespace vellmar::store
