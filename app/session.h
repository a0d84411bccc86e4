#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/game_layout.h"
#include "config/launcher_config.h"
#include "config/launcher_log.h"
#include "games/game_settings.h"
#include "net/byte_rate_limiter.h"
#include "net/http_client.h"

namespace vellmar {

/// The one object every part of the launcher receives: layout, configuration, log and what the
/// command line asked for. Built once on the UI thread, read-only afterwards except `Language`,
/// which the view replaces when the player picks another language.
class Session {
 public:
  GameLayout Layout;
  LauncherConfig Config;
  std::shared_ptr<LauncherLog> Log;
  /// The modern client's settings, rooted at its user-data folder.
  GameSettings Settings{std::filesystem::path()};
  /// The one HTTP client shared by every network user.
  std::shared_ptr<HttpClient> Http;
  /// The byte-rate limit of every download through `Http`; starts at the limit the player stored
  /// in the options, else the configured downloadLimitMBps, and SetRate changes it for the downloads in flight too.
  std::shared_ptr<ByteRateLimiter> DownloadLimiter;
  std::string Language;
  /// The command line the launcher was started with (without the program path).
  std::vector<std::string> Args;
  /// The folder of the launcher's executable, as given to Create.
  std::filesystem::path ExeDir;
  std::optional<std::string> ShotsDir;
  std::optional<std::string> Options;
  bool Autoplay = false;
  bool ExitOnPlay = false;
  double Width = 1280;
  double Height = 720;

  /// Resolves the layout from `exeDir`, opens the log, loads the configuration, applies `args`
  /// and writes the start line. Missing or malformed files never stop it.
  static std::unique_ptr<Session> Create(const std::filesystem::path& exeDir, std::span<const std::string> args);

  /// The start line written by Create (before masking).
  std::string StartLine(std::span<const std::string> args) const;

 private:
  Session(GameLayout layout, LauncherConfig config, std::shared_ptr<LauncherLog> log)
      : Layout(std::move(layout)), Config(std::move(config)), Log(std::move(log)) {}
};

}  // namespace vellmar
