#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "games/content_result.h"
#include "games/game_settings.h"
#include "games/started_game.h"

namespace vellmar {

/// One game client as the launcher sees it: its content install, its versions, its start and the
/// started client's watch. The modern and the classic client implement it.
class Game {
 public:
  virtual ~Game() = default;

  /// "modern" or "classic": the client's name in log lines and in the launcher's state.
  virtual std::string_view Name() const = 0;
  /// The client keeps a shader cache that is stale once its version changes.
  virtual bool HasShaderCache() const = 0;

  /// The installed version, from the client folder's install state; none when not installed.
  virtual std::optional<std::string> InstalledVersion() const = 0;
  /// The version the channel named at the last successful manifest fetch; safe to read from any
  /// thread while a run writes it.
  virtual std::optional<std::string> ChannelVersion() const = 0;
  virtual bool ExeExists() const = 0;

  /// Brings the client's content up to date. Every outcome is a ContentResult; only cancellation
  /// (and an invalid configured channel) escapes.
  virtual ContentResult InstallAsync(const std::stop_token& cancel) = 0;
  /// Starts the client for a player of interface `language` with the video settings of
  /// `settings`, and logs the start; the returned client is watched with StartedGame::WatchAsync.
  /// Start failures propagate.
  virtual StartedGame Start(const std::string& language, const GameSettings& settings) = 0;
};

}  // namespace vellmar
