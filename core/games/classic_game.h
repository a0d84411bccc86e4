#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "config/game_layout.h"
#include "config/launcher_config.h"
#include "content/asset_manifest.h"
#include "games/content_result.h"
#include "games/content_step_runner.h"
#include "games/game.h"
#include "net/http_client.h"

namespace vellmar {

/// Installs and updates the classic client from one store channel into ClassicDir, seeding a
/// fresh folder from the classic install pack first. The files the client writes for the player
/// (options, screenshots, logs, crash dumps) are never written, replaced or deleted. Every
/// outcome is a ContentResult with Step Game; only cancellation (and an invalid configured
/// channel) escapes a run.
class ClassicGame : public Game {
 public:
  ClassicGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
              ContentTuning tuning = {});

  const GameLayout& Layout() const { return m_layout; }
  const LauncherConfig& Config() const { return m_config; }
  const ContentTuning& Tuning() const { return m_tuning; }

  std::string_view Name() const override { return "classic"; }
  bool HasShaderCache() const override { return false; }

  /// The version the classic channel named at the last successful manifest fetch; safe to read
  /// from any thread while a run writes it.
  std::optional<std::string> ChannelVersion() const override;

  /// The configured classic channel, trimmed, or "classic" when blank.
  std::string Channel() const;
  /// The classic store, else the modern one (one store serves both), trimmed.
  std::string StoreUrl() const;
  std::optional<std::string> InstalledVersion() const override;
  bool ExeExists() const override;

  /// Whether `path`, relative to the client folder ("/" or "\" separators), names a file that
  /// belongs to the player.
  static bool IsPlayerFile(std::string_view path);

  ContentResult InstallAsync(const std::stop_token& cancel) override;
  /// Writes the player's language and video settings into "LauncherOption.if" (a failure is logged
  /// and the start goes on), then starts the client.
  StartedGame Start(const std::string& language, const GameSettings& settings) override;
  /// Seeds `dir` from the classic pack of exactly the manifest's version. Never fails except by
  /// cancellation: every other failure is logged and the sync run fetches what is missing.
  void SeedFromPackAsync(const std::filesystem::path& dir, const AssetManifest& manifest,
                         const std::stop_token& cancel);

 private:
  void WriteOptions(const std::string& language, const GameSettings& settings) const;

  const GameLayout m_layout;
  const LauncherConfig m_config;
  const std::shared_ptr<HttpClient> m_http;
  const ContentSinks m_sinks;
  const ContentTuning m_tuning;
  ContentStepRunner m_steps;
};

}  // namespace vellmar
