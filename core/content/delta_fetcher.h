#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "content/asset_manifest.h"
#include "content/block_signature.h"
#include "content/delta_plan.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// Updates a file from an older version of it at the same path: the older file's blocks that the
/// new content shares are copied, the rest is fetched with ranged requests, several at once.
class DeltaFetcher {
 public:
  /// Fetched pieces in flight at once for one file.
  static constexpr int kInFlight = 8;

  /// The signature at `url` of an object described by `entry`, read no further than the longest
  /// signature such an object can have and then than the length its header announces. Raises an
  /// HttpStatusException for any status but 200, a Format error for a malformed signature or one
  /// that describes another size, and what the transfer raises.
  static BlockSignature FetchSignature(HttpClient& http, RateGate& gate, const std::string& url,
                                       const ManifestEntry& entry, const std::stop_token& cancel);

  /// The plan that brings `dest` (the older version, untouched) to `entry`, given its signature, or
  /// none when the older file shares no block with it or a sample of it almost none (see
  /// BlockScanner::ScanIfShared). A temporary file of an interrupted earlier
  /// attempt (shorter than the entry) is kept: the plan starts where it ends.
  static std::optional<DeltaPlan> PlanFor(const BlockSignature& signature, const ManifestEntry& entry,
                                          const std::filesystem::path& dest, const std::stop_token& cancel);

  /// Builds the new content in dest's usual temporary file, in the file's order so that an
  /// interruption leaves a prefix to resume from; checks its size and SHA-256 and only then moves
  /// it over `dest`. Returns the bytes fetched. `progress` gets the fetched bytes as they arrive
  /// and, when the attempt fails, the negative of what it was given. Any fault raises: a status
  /// other than 206 with the asked range (a server that ignores ranges included), a mismatch (the
  /// temporary file is then deleted), a network or file error (the prefix stays).
  static std::int64_t Fetch(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                            const ManifestEntry& entry, const std::filesystem::path& dest, const DeltaPlan& plan,
                            const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel);
};

}  // namespace vellmar
