/*
 * Builds the launcher's Session in one pass. Layout, configuration and log come first because the
 * constructor takes them; the parsed command line is then copied in, and the settings, language,
 * rate limiter and HTTP client are derived from what is already there. The start line and the
 * complaints about the configuration are written last, when the values they print are settled.
 */
#include "session.h"

#include "base/paths.h"
#include "base/text.h"
#include "config/asset_settings.h"
#include "config/download_limit.h"
#include "config/launch_arguments.h"
#include "content/asset_sync.h"
#include "content/public_key.h"
#include "program.h"
#include "texts/launcher_texts.h"

namespace vellmar {

// The order of the steps matters: each one reads session fields filled by those before it, such as
// Settings for the language and DownloadLimiter for the HTTP client.
std::unique_ptr<Session> Session::Create(const std::filesystem::path& exeDir, std::span<const std::string> args) {
  GameLayout layout = GameLayout::FromExeDir(exeDir);
  auto log = std::make_shared<LauncherLog>(layout.LogFile(), !layout.Installed());
  const std::filesystem::path folders[] = {layout.Root(), std::filesystem::absolute(exeDir)};
  std::vector<PassedOverFile> passedOver;
  LauncherConfig config = LauncherConfig::Load(folders, &passedOver);
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<Session> session(new Session(std::move(layout), std::move(config), std::move(log)));

  session->Args.assign(args.begin(), args.end());
  session->ExeDir = exeDir;
  LaunchArguments parsed = LaunchArguments::Parse(args);
  session->ShotsDir = parsed.ShotsDir;
  session->Options = parsed.Options;
  session->Autoplay = parsed.Autoplay;
  session->ExitOnPlay = parsed.ExitOnPlay;
  session->Width = parsed.Width;
  session->Height = parsed.Height;
  if (session->ShotsDir) {
    // An unusable folder name leaves the captures off; the start goes on.
    std::error_code ignored;
    std::filesystem::create_directories(PathFromUtf8(*session->ShotsDir), ignored);
  }
  session->Settings = GameSettings(parsed.UserDir ? PathFromUtf8(*parsed.UserDir) : GameLayout::GodotUserDir());
  // Only the language of the installed client's own configuration is used here.
  std::optional<std::string> gameLanguage =
      AssetSettings::OfGame(session->Layout.ModernDir(), session->Config.Modern.Assets).second;
  // A language argument that is not a known code counts as absent, and the settings decide, with
  // the game's own language as input.
  session->Language = parsed.Language && LauncherTexts::IsCode(*parsed.Language)
                          ? *parsed.Language
                          : session->Settings.ResolveLanguage(gameLanguage);
  // The player's own choice in the options outranks the configured limit, which stays in Config for
  // the options' "restore defaults".
  std::optional<std::int32_t> saved = DownloadLimit::Read(session->Layout.StateFile());
  // The test is on the optional, not on its number: a stored 0 is still the player's choice and
  // replaces a configured limit.
  session->DownloadLimiter = std::make_shared<ByteRateLimiter>(saved ? DownloadLimit::BytesPerSecond(*saved)
                                                                     : session->Config.DownloadLimitBytesPerSecond());
  // The client shares the limiter object with the session, so a rate set there later reaches it.
  // The proxy callback holds its own reference to the log instead of pointing at the session, so
  // it does not depend on the session's lifetime.
  session->Http = AssetSync::CreateHttpClient(
      session->Config.MaxConnections(),
      {.CaPem = {},
       .Limiter = session->DownloadLimiter,
       .UserAgent = LauncherUserAgent(Program::InformationalVersion()),
       .MaxManifestBytes = session->Config.MaxManifestBytes(),
       .Proxies = {},
       .OnProxy = [log = session->Log](const ProxyChoice& choice) { log->Write("[launcher] " + choice.LogLine()); }});
  // StartLine prints Language, so it must come after the language is resolved.
  session->Log->Write(session->StartLine(args));
  // Gathered while the configuration was loaded, but reported only now so that these lines follow
  // the start line.
  for (const auto& file : passedOver) {
    session->Log->Write("[launcher] config local " + PathToUtf8(file.Path) + " ignorada: " + file.Reason);
  }
  for (const auto& key : session->Config.TrustedKeys) {
    // A key that cannot match would make every signed run fail without saying why.
    if (!PublicKey::Parse(key)) session->Log->Write("[launcher] trustedKeys: chave inválida, nunca confere: " + key);
  }
  return session;
}

// Reads the finished session, apart from the arguments, which are passed in. Without a local
// configuration file the text says "embutida" in place of a path.
std::string Session::StartLine(std::span<const std::string> args) const {
  return "[launcher] início " + Program::InformationalVersion() + " (args: " + Join(args, " ") + "); raiz " +
         PathToUtf8(Layout.Root()) + " (" + (Layout.Installed() ? "instalado pelo Setup" : "fora do Setup") +
         "); config " + (Config.LocalPath ? PathToUtf8(*Config.LocalPath) : "embutida") + "; idioma " + Language;
}

}  // namespace vellmar
