/*
 * Keeps the classic client's folder in step with its store channel, and starts the client.
 * InstallAsync gathers the configuration into a ChannelSource, lets m_steps run it and maps the
 * way it ended to a ContentResult. The source carries a Seed callback that leads back into
 * SeedFromPackAsync with the manifest. IsPlayerFile goes to both the channel run and the pack, so
 * the two agree on which files belong to the player. Start is a separate path: it writes the
 * options file first and then launches the executable.
 */
#include "games/classic_game.h"

#include <algorithm>
#include <array>

#include "base/paths.h"
#include "base/text.h"
#include "content/asset_sync.h"
#include "content/store_trust.h"
#include "games/asset_pack.h"
#include "games/classic_options.h"
#include "games/game_start.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

// Compared as whole names, ignoring case, and only for files directly in the client folder. The
// ".tmp" entry matches the suffix ClassicOptions::WriteKeys passes to the atomic replace.
constexpr std::array<std::string_view, 4> kPlayerNames{"option.ini", "LauncherOption.if", "LauncherOption.if.tmp",
                                                       "main.ini"};
// Matched against the first path component, so everything beneath these folders belongs to the
// player.
constexpr std::array<std::string_view, 2> kPlayerFolders{"ScreenShots", "ZdRedDump"};

bool IsBlankUrl(std::string_view text) { return Trim(text).empty(); }

// The length test comes first because a suffix longer than the text would make the subtraction
// wrap around.
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool HasPrefixIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool IsPlayerName(std::string_view name) {
  if (std::any_of(kPlayerNames.begin(), kPlayerNames.end(),
                  [&](std::string_view player) { return EqualsIgnoreCase(name, player); })) {
    return true;
  }
  // Logs match by pattern, since their names vary: "Client.LOG" and "crashlog_2.txt" belong to the
  // player, "readme.txt" does not.
  if (name.size() >= 4 && EndsWithIgnoreCase(name, ".log")) return true;
  return name.size() >= 8 && HasPrefixIgnoreCase(name, "crashlog") && EndsWithIgnoreCase(name, ".txt");
}

}  // namespace

// Members are initialised in the order the class declares them, and m_tuning reads m_config while
// m_steps reads m_http, m_sinks and m_tuning. Keep m_steps declared last, and use the members
// here, not the parameters that were moved from.
ClassicGame::ClassicGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
                         ContentTuning tuning)
    : m_layout(std::move(layout)),
      m_config(std::move(config)),
      m_http(std::move(http)),
      m_sinks(std::move(sinks)),
      m_tuning(WithDeltaMin(tuning, m_config.DeltaMinBytes)),
      m_steps(m_http, m_sinks, m_tuning) {}

std::optional<std::string> ClassicGame::ChannelVersion() const { return m_steps.ChannelVersion(); }

std::string ClassicGame::Channel() const {
  std::string_view channel = Trim(m_config.Classic.Channel);
  return channel.empty() ? "classic" : std::string(channel);
}

std::string ClassicGame::StoreUrl() const {
  // A classic URL made only of spaces counts as blank and falls back to the modern store.
  const std::string& store =
      IsBlankUrl(m_config.Classic.StoreUrl) ? m_config.Modern.StoreUrl : m_config.Classic.StoreUrl;
  return std::string(Trim(store));
}

// No value comes back both when there is no install state and when the state names no version.
std::optional<std::string> ClassicGame::InstalledVersion() const {
  std::optional<InstallState> state = AssetSync::ReadState(m_layout.ClassicDir());
  return state ? state->Version : std::nullopt;
}

bool ClassicGame::ExeExists() const {
  std::error_code error;
  return platform::IsRegularFile(m_layout.ClassicExe(), error);
}

// Backslashes become slashes first, so both separators take the same route. A path without a slash
// is judged by its file name, any other by its first folder alone: "ScreenShots\a.png" is the
// player's, while "data/main.ini" is not, although "main.ini" is.
bool ClassicGame::IsPlayerFile(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  std::size_t slash = normal.find('/');
  if (slash == std::string::npos) return IsPlayerName(normal);
  std::string_view first = std::string_view(normal).substr(0, slash);
  return std::any_of(kPlayerFolders.begin(), kPlayerFolders.end(),
                     [&](std::string_view folder) { return EqualsIgnoreCase(first, folder); });
}

ContentResult ClassicGame::InstallAsync(const std::stop_token& cancel) {
  const std::filesystem::path dir = m_layout.ClassicDir();
  ChannelSource source{
      .Tag = "[clássico] ",
      .Kept = "o cliente",
      .StoreUrl = StoreUrl(),
      .Channel = Channel(),
      .Dir = dir,
      .Exe = m_layout.ClassicExe(),
      .Concurrency = m_config.StoreConcurrencyOrPatch(),
      .RequestsPerSecond = m_config.StoreRequestsPerSecondOrPatch(),
      .IsPlayerPath = &ClassicGame::IsPlayerFile,
      .ForeignFolders = {},
      .Trust = StoreTrust::From(m_config.TrustedKeys, m_layout.StateFile()),
      .Shape = {},
      .Seed = [this, dir](const AssetManifest& manifest,
                          const std::stop_token& token) { SeedFromPackAsync(dir, manifest, token); },
  };
  // The Seed callback holds this object by pointer and the folder by copy, so both must stay
  // usable until the run returns.
  ChannelStepEnd end = m_steps.RunChannelAsync(source, cancel);
  // Checked before End, because a failure is already a finished ContentResult and needs no
  // mapping.
  if (end.Failure) return *end.Failure;
  switch (end.End) {
    // Without a source there is no version to report, so both version fields keep their defaults.
    case ChannelEnd::Unsourced: return ContentResult{.Outcome = ContentOutcome::Dev, .Step = ContentStep::Game};
    case ChannelEnd::Offline:
      // Installed is dereferenced without a test: the runner has to set it whenever it ends a run
      // as Offline.
      return ContentResult{.Outcome = ContentOutcome::OfflineInstalled,
                           .Step = ContentStep::Game,
                           .Version = *end.Installed,
                           .GameVersion = *end.Installed};
    case ChannelEnd::Synced: break;
  }
  // Sync is read only for a Synced end; the other two cases have returned by now.
  const SyncResult& result = end.Sync;
  return ContentResult{.Outcome = ContentOutcome::Done,
                       .Step = ContentStep::Game,
                       .Version = result.Version,
                       .Downloaded = result.Fetched,
                       .GameVersion = result.Version};
}

StartedGame ClassicGame::Start(const std::string& language, const GameSettings& settings) {
  WriteOptions(language, settings);
  const std::filesystem::path exe = m_layout.ClassicExe();
  StartedGame started(GameStart::StartClassic(exe));
  // Logged after the launch because the line includes the process id.
  m_sinks.Write(StartedGame::StartLine(GameStart::ClassicStartInfo(exe), started.Id()));
  return started;
}

// The two writes are separate steps under one handler. If the language write throws, the video
// settings are not attempted; if the video write throws, a language already saved stays saved.
void ClassicGame::WriteOptions(const std::string& language, const GameSettings& settings) const {
  const std::filesystem::path dir = m_layout.ClassicDir();
  try {
    bool changed = ClassicOptions::WriteLanguage(dir, language);
    m_sinks.Write("[launcher] LauncherOption.if: Language:" + language + (changed ? " gravado" : " (já estava)"));
    int mode = settings.WindowMode();
    // With no resolution the log says "padrão", and WriteVideo removes the Resolution line instead
    // of writing a value.
    std::optional<Size2> size = settings.Resolution();
    changed = ClassicOptions::WriteVideo(dir, mode, size);
    m_sinks.Write("[launcher] LauncherOption.if: DisplayMode:" + std::to_string(mode) +
                  " Resolution:" + (size ? size->ToString() : "padrão") + (changed ? " gravado" : " (já estava)"));
  } catch (const std::exception& error) {
    m_sinks.Write(std::string("[launcher] LauncherOption.if não gravado: ") + error.what());
  }
}

void ClassicGame::SeedFromPackAsync(const std::filesystem::path& dir, const AssetManifest& manifest,
                                    const std::stop_token& cancel) {
  const std::string& packUrl = m_config.Classic.PackUrl;
  // A blank URL means no pack is configured; the channel run then fetches the files without a
  // seed.
  if (IsBlankUrl(packUrl)) return;
  try {
    // Inside the try, so that a folder that cannot be created is logged like any other pack
    // failure and does not end the install.
    platform::CreateDirectories(dir);
    PackOptions options;
    options.IndexUrl = std::string(Trim(packUrl));
    options.Dir = dir;
    options.Manifest = manifest;
    options.Http = m_http;
    options.SameVersionOnly = true;
    options.IsPlayerPath = &ClassicGame::IsPlayerFile;
    options.MinMissing = m_tuning.PackMinMissing;
    options.Retries = m_tuning.Retries;
    options.RetryDelayMs = m_tuning.RetryDelayMs;
    options.OnProgress = m_sinks.Tagged(ContentStep::Game);
    options.Log = m_sinks.Prefixed("[clássico] ");
    options.Cancel = cancel;
    PackResult result = AssetPack::SeedAsync(options);
    // A pack that was not used is a normal result, not an error; its note says why.
    if (!result.Used) m_sinks.Write("[clássico] " + result.Note);
  } catch (const std::exception& error) {
    // The token decides, not the type of the exception. After a stop request whatever was thrown
    // goes on to the caller, while a Cancelled error without one, the kind
    // AssetPackIndex::FetchAsync raises on its time limit, is only logged.
    if (cancel.stop_requested()) throw;
    m_sinks.Write("[clássico] pacote ignorado (" + AssetSync::ErrorText(error) + ")");
  }
}

}  // namespace vellmar
