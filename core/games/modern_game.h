#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "config/game_layout.h"
#include "config/launcher_config.h"
#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "content/http_client.h"
#include "games/content_result.h"

namespace vellmar {

/// Installs and updates the modern client: the game step brings the program's channel into
/// ModernDir (never touching "assets/"), then the assets step brings the patch into
/// ModernAssetsDir, seeding a fresh folder from an older install and an install pack first.
/// Every outcome is a ContentResult; only cancellation (and an invalid configured game channel)
/// escapes a run.
class ModernGame {
 public:
  /// `legacyAssetsDir`: the assets folder of an older separately installed client (normally
  /// DefaultLegacyAssetsDir()); none turns that reuse off.
  ModernGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
             std::optional<std::filesystem::path> legacyAssetsDir, ContentTuning tuning = {});

  const GameLayout& Layout() const { return m_layout; }
  const LauncherConfig& Config() const { return m_config; }
  const std::optional<std::filesystem::path>& LegacyAssetsDir() const { return m_legacyAssetsDir; }

  /// The version the game channel named at the last successful manifest fetch; safe to read from
  /// any thread while a run writes it.
  std::optional<std::string> ChannelVersion() const;

  /// The configured modern channel, trimmed, or GameLayout::DefaultModernChannel() when blank.
  std::string Channel() const;
  /// The install-state version of ModernDir: the program's version, not the assets'.
  std::optional<std::string> InstalledVersion() const;
  bool ExeExists() const;

  /// The game step, then (unless it ended the run) the assets step.
  ContentResult InstallAsync(const std::stop_token& cancel);
  /// The game step; none means the assets step follows.
  std::optional<ContentResult> SyncGameAsync(const std::stop_token& cancel);
  /// The assets step; `gameVersion` is copied into the result.
  ContentResult SyncAssetsAsync(const std::string& gameVersion, const std::stop_token& cancel);

  /// The manifest without entries under "assets/" (the six letters in any case); `removed` gets the
  /// number dropped. Returns the same manifest when nothing was dropped.
  static AssetManifest WithoutAssetsDir(const AssetManifest& manifest, std::int32_t& removed);
  /// Drops ".wav" files shadowed by ".ogg" and, with `compressedTextures`, images shadowed by
  /// ".ktx2", logging each kind of drop through `log` (which may be empty).
  static AssetManifest Filter(const AssetManifest& manifest, bool compressedTextures, const LogSink& log);

  /// GameLayout::LegacyGodotRoot() / "assets".
  static std::filesystem::path DefaultLegacyAssetsDir();

 private:
  /// One sync run of `step` with the installer's client, tuning and sinks; a failure other than
  /// cancellation is logged as tag + "falhou: " and becomes the step's Failed result.
  std::optional<ContentResult> RunStep(ContentStep step, const std::string& tag, SyncOptions& options,
                                       SyncResult& result, const std::stop_token& cancel);
  void SeedFromLegacy(const std::filesystem::path& assetsDir, const AssetManifest& manifest,
                      const std::stop_token& cancel);
  void SeedFromPack(const std::string& packUrl, const std::filesystem::path& assetsDir, const AssetManifest& manifest,
                    const std::stop_token& cancel);

  const GameLayout m_layout;
  const LauncherConfig m_config;
  const std::shared_ptr<HttpClient> m_http;
  const ContentSinks m_sinks;
  const std::optional<std::filesystem::path> m_legacyAssetsDir;
  const ContentTuning m_tuning;
  mutable std::mutex m_versionLock;
  std::optional<std::string> m_channelVersion;
};

}  // namespace vellmar
