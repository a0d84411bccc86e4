#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "config/game_layout.h"
#include "config/launcher_config.h"
#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "games/content_result.h"
#include "games/content_step_runner.h"
#include "games/game.h"
#include "net/http_client.h"

namespace vellmar {

/// Installs and updates the modern client: the game step brings the program's channel into
/// ModernDir (never touching "assets/"), then the assets step brings the patch into
/// ModernAssetsDir, seeding a fresh folder from an older install and an install pack first.
/// Every outcome is a ContentResult; only cancellation (and an invalid configured game channel)
/// escapes a run.
class ModernGame : public Game {
 public:
  /// `legacyAssetsDir`: the assets folder of an older separately installed client (normally
  /// DefaultLegacyAssetsDir()); none turns that reuse off.
  ModernGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
             std::optional<std::filesystem::path> legacyAssetsDir, ContentTuning tuning = {});

  const GameLayout& Layout() const { return m_layout; }
  const LauncherConfig& Config() const { return m_config; }
  const std::optional<std::filesystem::path>& LegacyAssetsDir() const { return m_legacyAssetsDir; }

  std::string_view Name() const override { return "modern"; }
  bool HasShaderCache() const override { return true; }

  /// The version the game channel named at the last successful manifest fetch; safe to read from
  /// any thread while a run writes it.
  std::optional<std::string> ChannelVersion() const override;

  /// The configured modern channel, trimmed, or GameLayout::DefaultModernChannel() when blank.
  std::string Channel() const;
  /// The install-state version of ModernDir: the program's version, not the assets'.
  std::optional<std::string> InstalledVersion() const override;
  bool ExeExists() const override;

  /// The game step, then (unless it ended the run) the assets step.
  ContentResult InstallAsync(const std::stop_token& cancel) override;
  /// Starts the client; it reads its language and video settings itself.
  StartedGame Start(const std::string& language, const GameSettings& settings) override;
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
  ContentStepRunner m_steps;
};

}  // namespace vellmar
