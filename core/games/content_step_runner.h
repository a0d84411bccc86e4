#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "content/store_trust.h"
#include "games/content_result.h"
#include "net/http_client.h"

namespace vellmar {

/// A client program installed from one channel of a store: where it comes from, where it goes and
/// how its step is logged.
struct ChannelSource {
  /// The log lines' tag, "[jogo] " or "[clássico] ".
  std::string Tag;
  /// How the line of a missing store names what stays: "o executável", "o cliente".
  std::string Kept;
  std::string StoreUrl;
  std::string Channel;
  std::filesystem::path Dir;
  std::filesystem::path Exe;
  std::int32_t Concurrency = 1;
  double RequestsPerSecond = 0;
  /// Files the client writes for the player, never touched by the sync; may be empty.
  std::function<bool(std::string_view)> IsPlayerPath;
  /// Top-level folders that belong to another owner: the sync never walks, prunes or records them.
  std::vector<std::string> ForeignFolders;
  /// The keys and serial memory the channel's statements are checked against; null when none are set.
  std::shared_ptr<const StoreTrust> Trust;
  /// Shapes the channel's manifest before it is logged and synchronised; may be empty.
  std::function<AssetManifest(const AssetManifest&)> Shape;
  /// Seeds the folder before the sync; may be empty. Raises only on cancellation.
  std::function<void(const AssetManifest&, const std::stop_token&)> Seed;
};

/// How a channel step ended when it did not fail.
enum class ChannelEnd {
  /// The folder was synchronised with the channel.
  Synced = 0,
  /// No store is configured and the client's program exists: left as it is.
  Unsourced = 1,
  /// The channel cannot be listed and an installed client exists: left as it is.
  Offline = 2,
};

/// The end of a channel step: a failure result, or how it ended with what the sync did (Synced)
/// and the installed version (Offline).
struct ChannelStepEnd {
  std::optional<ContentResult> Failure;
  ChannelEnd End = ChannelEnd::Synced;
  std::optional<std::string> Installed;
  SyncResult Sync;
};

/// The steps both game clients run: a channel step (fetch the channel's manifest, fall back to the
/// installed client when the store cannot be reached, seed, synchronise) and a single sync run
/// whose failure becomes the step's Failed result. Progress and log lines go to the sinks.
class ContentStepRunner {
 public:
  ContentStepRunner(std::shared_ptr<HttpClient> http, ContentSinks sinks, ContentTuning tuning);

  /// Runs the channel step of `source` as ContentStep::Game. A failure that is not cancellation
  /// (or an invalid channel name) becomes a ListFailed or Failed result.
  ChannelStepEnd RunChannelAsync(const ChannelSource& source, const std::stop_token& cancel);
  /// One sync run of `step` with the runner's client, tuning and sinks, whose Paced sink is told the
  /// run's pacing first; a failure other than cancellation is logged as tag + "falhou: " and becomes
  /// the step's Failed result, or ListFailed for a manifest the run refused as such (kind Format), which
  /// trying again cannot get further with.
  std::optional<ContentResult> SyncAsync(ContentStep step, const std::string& tag, SyncOptions& options,
                                         SyncResult& result, const std::stop_token& cancel);

  /// The version the channel named at the last successful manifest fetch; safe to read from any
  /// thread while a run writes it.
  std::optional<std::string> ChannelVersion() const;

 private:
  std::shared_ptr<HttpClient> m_http;
  ContentSinks m_sinks;
  ContentTuning m_tuning;
  mutable std::mutex m_versionLock;
  std::optional<std::string> m_channelVersion;
};

}  // namespace vellmar
