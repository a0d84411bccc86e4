#include "games/classic_game.h"

#include <algorithm>
#include <array>

#include "base/paths.h"
#include "base/text.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/store_trust.h"
#include "games/asset_pack.h"

namespace vellmar {

namespace {

constexpr std::array<std::string_view, 4> kPlayerNames{"option.ini", "LauncherOption.if", "LauncherOption.if.tmp",
                                                       "main.ini"};
constexpr std::array<std::string_view, 2> kPlayerFolders{"ScreenShots", "ZdRedDump"};

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool IsPlayerName(std::string_view name) {
  if (std::any_of(kPlayerNames.begin(), kPlayerNames.end(),
                  [&](std::string_view player) { return EqualsIgnoreCase(name, player); })) {
    return true;
  }
  if (name.size() >= 4 && EndsWithIgnoreCase(name, ".log")) return true;
  return name.size() >= 8 && StartsWithIgnoreCase(name, "crashlog") && EndsWithIgnoreCase(name, ".txt");
}

}  // namespace

ClassicGame::ClassicGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
                         ContentTuning tuning)
    : m_layout(std::move(layout)),
      m_config(std::move(config)),
      m_http(std::move(http)),
      m_sinks(std::move(sinks)),
      m_tuning(tuning) {}

std::optional<std::string> ClassicGame::ChannelVersion() const {
  std::lock_guard lock(m_versionLock);
  return m_channelVersion;
}

std::string ClassicGame::Channel() const {
  std::string_view channel = Trim(m_config.Classic.Channel);
  return channel.empty() ? "classic" : std::string(channel);
}

std::string ClassicGame::StoreUrl() const {
  const std::string& store = IsBlank(m_config.Classic.StoreUrl) ? m_config.Modern.StoreUrl : m_config.Classic.StoreUrl;
  return std::string(Trim(store));
}

std::optional<std::string> ClassicGame::InstalledVersion() const {
  std::optional<InstallState> state = AssetSync::ReadState(m_layout.ClassicDir());
  return state ? state->Version : std::nullopt;
}

bool ClassicGame::ExeExists() const {
  std::error_code error;
  return std::filesystem::is_regular_file(m_layout.ClassicExe(), error);
}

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
  m_sinks.Started(ContentStep::Game);
  const std::filesystem::path dir = m_layout.ClassicDir();
  const std::string store = StoreUrl();
  const std::string exe = PathToUtf8(m_layout.ClassicExe());
  if (IsBlank(store)) {
    bool exists = ExeExists();
    m_sinks.Write("[clássico] sem storeUrl: o cliente fica como está (" + (exists ? exe : "ausente") + ")");
    if (exists) return ContentResult{ContentOutcome::Dev, ContentStep::Game, "", 0, "", "", 0};
    return ContentResult{ContentOutcome::ListFailed, ContentStep::Game, "", 0, exe, "", 0};
  }
  const std::string channel = Channel();

  std::optional<AssetManifest> manifest;
  try {
    manifest = AssetSync::FetchChannelManifestAsync(*m_http, store, channel, cancel,
                                                    StoreTrust::From(m_config.TrustedKeys, m_layout.StateFile()).get());
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) throw;
    std::optional<std::string> installed = InstalledVersion();
    // Building the line re-checks the channel name: an invalid name leaves the run from here.
    m_sinks.Write("[clássico] " + store + AssetChannel::PointerKey(channel) + " inacessível (" +
                  AssetSync::ErrorText(error) + "); instalado: " + installed.value_or("nada"));
    if (installed && ExeExists()) {
      return ContentResult{ContentOutcome::OfflineInstalled, ContentStep::Game, *installed, 0, "", *installed, 0};
    }
    return ContentResult{ContentOutcome::ListFailed, ContentStep::Game, "", 0, error.what(), "", 0};
  }
  {
    std::lock_guard lock(m_versionLock);
    m_channelVersion = manifest->Version();
  }
  m_sinks.Write("[clássico] " + store + AssetChannel::PointerKey(channel) + ": " + manifest->Version() + " (" +
                std::to_string(manifest->Files().size()) + " arquivos) -> " + PathToUtf8(dir));

  SyncResult result;
  try {
    SeedFromPackAsync(dir, *manifest, cancel);
    SyncOptions options;
    options.Url = store;
    options.Channel = channel;
    options.Dir = dir;
    options.Manifest = *manifest;
    options.Http = m_http;
    options.Concurrency = m_config.StoreConcurrencyOrPatch();
    options.RequestsPerSecond = m_config.StoreRequestsPerSecondOrPatch();
    options.IsPlayerPath = &ClassicGame::IsPlayerFile;
    options.Retries = m_tuning.Retries;
    options.RetryDelayMs = m_tuning.RetryDelayMs;
    options.OnProgress = m_sinks.Tagged(ContentStep::Game);
    options.Log = m_sinks.Prefixed("[clássico] ");
    options.Cancel = cancel;
    result = AssetSync::RunAsync(options);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) throw;
    m_sinks.Write(std::string("[clássico] falhou: ") + error.what());
    return ContentResult{
        ContentOutcome::Failed, ContentStep::Game, "", 0, error.what(), "", ContentResult::FailedFilesOf(error)};
  }
  if (auto list = ContentResult::FetchedList(result)) m_sinks.Write("[clássico] baixados: " + *list);
  return ContentResult{ContentOutcome::Done, ContentStep::Game, result.Version, result.Fetched, "", result.Version, 0};
}

void ClassicGame::SeedFromPackAsync(const std::filesystem::path& dir, const AssetManifest& manifest,
                                    const std::stop_token& cancel) {
  const std::string& packUrl = m_config.Classic.PackUrl;
  if (IsBlank(packUrl)) return;
  try {
    std::filesystem::create_directories(dir);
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
    if (!result.Used) m_sinks.Write("[clássico] " + result.Note);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) throw;
    m_sinks.Write("[clássico] pacote ignorado (" + AssetSync::ErrorText(error) + ")");
  }
}

}  // namespace vellmar
