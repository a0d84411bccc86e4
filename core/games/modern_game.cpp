/*
 * Installs, updates and starts the modern client. An install runs in two stages that share the
 * HTTP client, sinks and tuning: the game's own channel first, then, unless that reported a
 * failure, the assets patch. The patch stage reads its settings from the game folder, so it has to
 * follow the game stage. It fetches a manifest, filters it, fills the assets folder from an older
 * install and a pack where it can, and leaves the rest to the sync run. Failures in those two
 * fillers are logged and passed over, while cancellation is always raised.
 */
#include "games/modern_game.h"

#include "base/paths.h"
#include "base/text.h"
#include "config/asset_settings.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/store_trust.h"
#include "games/asset_pack.h"
#include "games/game_start.h"
#include "games/legacy_seed.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

constexpr std::string_view kAssetsFolder = "assets";

// Matches in any letter case, but only whole folder names: "Assets/a.png" is under it,
// "assets2/a.png" and a bare "assets" are not.
bool IsUnderAssets(std::string_view path) {
  return path.size() > kAssetsFolder.size() && path[kAssetsFolder.size()] == '/' &&
         EqualsIgnoreCase(path.substr(0, kAssetsFolder.size()), kAssetsFolder);
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

std::string FullText(const std::filesystem::path& path) {
  return PathToUtf8(std::filesystem::absolute(path).lexically_normal());
}

// Ignores letter case on every platform, so two folders whose names differ only in case count as
// one. Symbolic links are not resolved. Trailing separators are dropped down to the last
// character, which keeps a root "/" intact.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::string first = FullText(a);
  std::string second = FullText(b);
  while (first.size() > 1 && (first.back() == '/' || first.back() == '\\')) first.pop_back();
  while (second.size() > 1 && (second.back() == '/' || second.back() == '\\')) second.pop_back();
  return EqualsIgnoreCase(first, second);
}

}  // namespace

// The later initializers read the members, not the parameters, because config, http and sinks have
// been moved from by then. Members are initialized in the order of their declaration, so m_config
// must be declared before m_tuning, and m_http, m_sinks and m_tuning before m_steps.
ModernGame::ModernGame(GameLayout layout, LauncherConfig config, std::shared_ptr<HttpClient> http, ContentSinks sinks,
                       std::optional<std::filesystem::path> legacyAssetsDir, ContentTuning tuning)
    : m_layout(std::move(layout)),
      m_config(std::move(config)),
      m_http(std::move(http)),
      m_sinks(std::move(sinks)),
      m_legacyAssetsDir(std::move(legacyAssetsDir)),
      m_tuning(WithDeltaMin(tuning, m_config.DeltaMinBytes)),
      m_steps(m_http, m_sinks, m_tuning) {}

std::optional<std::string> ModernGame::ChannelVersion() const { return m_steps.ChannelVersion(); }

std::string ModernGame::Channel() const {
  std::string_view channel = Trim(m_config.Modern.Channel);
  return channel.empty() ? GameLayout::DefaultModernChannel() : std::string(channel);
}

// None has two meanings here: no readable state in the game folder, or a state that carries no
// version.
std::optional<std::string> ModernGame::InstalledVersion() const {
  std::optional<InstallState> state = AssetSync::ReadState(m_layout.ModernDir());
  return state ? state->Version : std::nullopt;
}

bool ModernGame::ExeExists() const {
  std::error_code error;
  return platform::IsRegularFile(m_layout.ModernExe(), error);
}

std::filesystem::path ModernGame::DefaultLegacyAssetsDir() { return GameLayout::LegacyGodotRoot() / "assets"; }

ContentResult ModernGame::InstallAsync(const std::stop_token& cancel) {
  // A value here is a failure and ends the install; none means go on. The installed version is
  // read only afterwards, so that it reflects what the game stage left on disk.
  if (std::optional<ContentResult> game = SyncGameAsync(cancel)) return *game;
  return SyncAssetsAsync(InstalledVersion().value_or(""), cancel);
}

std::optional<ContentResult> ModernGame::SyncGameAsync(const std::stop_token& cancel) {
  const std::string channel = Channel();
  ChannelSource source{
      .Tag = "[jogo] ",
      .Kept = "o executável",
      .StoreUrl = m_config.Modern.StoreUrl,
      .Channel = channel,
      .Dir = m_layout.ModernDir(),
      .Exe = m_layout.ModernExe(),
      .Concurrency = m_config.StoreConcurrencyOrPatch(),
      .RequestsPerSecond = m_config.StoreRequestsPerSecondOrPatch(),
      .IsPlayerPath = {},
      // The assets folder belongs to the patch, with its resumable downloads and pack parts.
      .ForeignFolders = {std::string(kAssetsFolder)},
      .Trust = StoreTrust::From(m_config.TrustedKeys, m_layout.StateFile()),
      .Shape =
          [this, channel](const AssetManifest& fetched) {
            // Drops the assets paths before the channel run uses the manifest, so that the game
            // stage and the patch never both manage the same file. The lambda holds `this`, so the
            // source must not outlive this object.
            std::int32_t removed = 0;
            AssetManifest manifest = WithoutAssetsDir(fetched, removed);
            if (removed > 0) {
              m_sinks.Write("[jogo] " + std::to_string(removed) + " caminhos em assets/ no canal " + channel +
                            ": ignorados");
            }
            return manifest;
          },
      .Seed = {},
  };
  return m_steps.RunChannelAsync(source, cancel).Failure;
}

// The two parameters are not used. The log line comes from a second description built from the
// same path, again without extra arguments, so it matches what was started; when the start throws,
// no line is written.
StartedGame ModernGame::Start(const std::string&, const GameSettings&) {
  const std::filesystem::path exe = m_layout.ModernExe();
  StartedGame started(GameStart::Start(exe));
  m_sinks.Write(StartedGame::StartLine(GameStart::ModernStartInfo(exe), started.Id()));
  return started;
}

ContentResult ModernGame::SyncAssetsAsync(const std::string& gameVersion, const std::stop_token& cancel) {
  m_sinks.Started(ContentStep::Assets);
  const std::filesystem::path assetsDir = m_layout.ModernAssetsDir();
  const AssetSettings settings = AssetSettings::OfGame(m_layout.ModernDir(), m_config.Modern.Assets).first;

  std::string base;
  std::optional<std::string> assetsChannel;
  // A store address wins over a plain one. From here on, whether assetsChannel is set decides
  // which way the manifest is fetched, even when the channel text itself is empty.
  if (!IsBlank(settings.AssetsStoreUrl)) {
    base = Trim(settings.AssetsStoreUrl);
    assetsChannel = std::string(Trim(settings.AssetsChannel));
  } else if (!IsBlank(settings.AssetsUrl)) {
    base = Trim(settings.AssetsUrl);
  } else {
    m_sinks.Write("[patch] assetsUrl vazio: sem patch");
    return ContentResult{.Outcome = ContentOutcome::Dev, .Step = ContentStep::Assets, .GameVersion = gameVersion};
  }
  // A positive value from the game's settings overrides the launcher's. Concurrency is then raised
  // to at least 1: with 0 in both places, one download runs at a time. The rate gets no such lower
  // bound.
  std::int32_t concurrency = settings.PatchConcurrency > 0 ? settings.PatchConcurrency : m_config.PatchConcurrency;
  concurrency = std::max(concurrency, 1);
  double rate = settings.PatchRequestsPerSecond > 0 ? settings.PatchRequestsPerSecond : m_config.PatchRequestsPerSecond;

  std::optional<AssetManifest> fetched;
  const auto trust = StoreTrust::From(m_config.TrustedKeys, m_layout.StateFile());
  // Into a new folder, the downloads' connections are opened while the manifest comes.
  auto gate = std::make_shared<RateGate>(rate);
  // Warm-up and sync run share one gate, so their requests count against the same rate. The object
  // lives until this method returns, and so outlasts the downloads.
  std::unique_ptr<ConnectionWarmup> warmup =
      assetsChannel ? AssetSync::WarmUp(*m_http, gate, base, *assetsChannel, assetsDir, concurrency) : nullptr;
  try {
    fetched = assetsChannel ? AssetSync::FetchChannelManifestAsync(*m_http, base, *assetsChannel, cancel, trust.get())
                            : AssetSync::FetchManifestAsync(*m_http, base, cancel, trust.get());
  } catch (const std::exception& error) {
    // Cancellation must leave before the fallback below, or a cancelled run would be reported as
    // an offline or failed one.
    if (cancel.stop_requested()) throw;
    std::optional<InstallState> state = AssetSync::ReadState(assetsDir);
    std::optional<std::string> installed = state ? state->Version : std::nullopt;
    m_sinks.Write("[patch] manifest inacessível (" + AssetSync::ErrorText(error) +
                  "); instalado: " + installed.value_or("nada"));
    // Being offline is acceptable only when the assets state names a version and the executable
    // exists; otherwise there is nothing complete to start and the fetch error is returned.
    if (installed && ExeExists()) {
      return ContentResult{.Outcome = ContentOutcome::OfflineInstalled,
                           .Step = ContentStep::Assets,
                           .Version = *installed,
                           .GameVersion = gameVersion};
    }
    return ContentResult{.Outcome = ContentOutcome::ListFailed, .Step = ContentStep::Assets, .Error = error.what()};
  }
  const std::string key = assetsChannel ? AssetChannel::PointerKey(*assetsChannel) : ".zd-manifest.json";
  m_sinks.Write("[patch] " + base + key + ": " + fetched->Version() + " (" + std::to_string(fetched->Files().size()) +
                " arquivos) -> " + PathToUtf8(assetsDir));
  // The older install, the pack and the sync run all get this filtered manifest, so none of them
  // brings in a file that the filter dropped.
  const AssetManifest manifest = Filter(*fetched, settings.CompressedTextures, m_sinks.Log);

  // Goes ahead of the pack and the sync run, so that files which can be linked or copied locally
  // are already in place when those look for what is missing.
  SeedFromLegacy(assetsDir, manifest, cancel);
  if (!IsBlank(settings.AssetsPackUrl))
    SeedFromPack(std::string(Trim(settings.AssetsPackUrl)), assetsDir, manifest, cancel);

  SyncOptions options;
  options.Url = base;
  options.Channel = assetsChannel;
  options.Dir = assetsDir;
  options.Manifest = manifest;
  options.Concurrency = concurrency;
  options.RequestsPerSecond = rate;
  options.Gate = gate;
  SyncResult result;
  if (auto failed = m_steps.SyncAsync(ContentStep::Assets, "[patch] ", options, result, cancel)) return *failed;
  return ContentResult{.Outcome = ContentOutcome::Done,
                       .Step = ContentStep::Assets,
                       .Version = result.Version,
                       .Downloaded = result.Fetched,
                       .GameVersion = gameVersion};
}

void ModernGame::SeedFromLegacy(const std::filesystem::path& assetsDir, const AssetManifest& manifest,
                                const std::stop_token& cancel) {
  if (!m_legacyAssetsDir) return;
  std::error_code error;
  // An older folder that is missing or is the target itself has nothing to offer, so the step ends
  // without a log line.
  if (!platform::IsDirectory(*m_legacyAssetsDir, error) || SameFolder(*m_legacyAssetsDir, assetsDir)) return;
  try {
    LegacySeed::RunAsync(*m_legacyAssetsDir, assetsDir, manifest, m_sinks.Prefixed("[patch] "), cancel);
  } catch (const std::exception& failure) {
    // Seeding only saves downloads, so a failure is logged and the sync run still follows.
    if (cancel.stop_requested()) throw;
    m_sinks.Write("[patch] instalação antiga ignorada (" + AssetSync::ErrorText(failure) + ")");
  }
}

void ModernGame::SeedFromPack(const std::string& packUrl, const std::filesystem::path& assetsDir,
                              const AssetManifest& manifest, const std::stop_token& cancel) {
  PackOptions options;
  options.IndexUrl = packUrl;
  options.Dir = assetsDir;
  options.Manifest = manifest;
  options.Http = m_http;
  options.OnProgress = m_sinks.Tagged(ContentStep::Assets);
  options.Log = m_sinks.Prefixed("[patch] ");
  options.MinMissing = m_tuning.PackMinMissing;
  options.Retries = m_tuning.Retries;
  options.RetryDelayMs = m_tuning.RetryDelayMs;
  options.Cancel = cancel;
  try {
    PackResult result = AssetPack::SeedAsync(options);
    // An unused pack is a normal outcome rather than an error; its note gives the log the reason.
    if (!result.Used) m_sinks.Write("[patch] " + result.Note);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) throw;
    m_sinks.Write("[patch] pacote ignorado (" + AssetSync::ErrorText(error) + ")");
  }
}

AssetManifest ModernGame::WithoutAssetsDir(const AssetManifest& manifest, std::int32_t& removed) {
  ManifestTable::Builder kept;
  removed = 0;
  for (const auto& [path, entry] : manifest.Files()) {
    if (IsUnderAssets(path)) {
      ++removed;
    } else {
      kept.Add(path, entry);
    }
  }
  // With nothing removed the manifest is returned as it came; otherwise the rebuilt one keeps the
  // version and creation time.
  if (removed == 0) return manifest;
  return AssetManifest(manifest.Version(), manifest.Created(), std::move(kept).Build());
}

// Each count is taken against the step before it. With 100 files, 10 shadowed .wav and 30 shadowed
// textures, the lines report 10 and 30, and 60 files remain. The "fewer than" checks also keep the
// unsigned subtractions from wrapping. `log` may be empty.
AssetManifest ModernGame::Filter(const AssetManifest& manifest, bool compressedTextures, const LogSink& log) {
  auto write = [&](const std::string& line) {
    if (log) log(line);
  };
  const std::size_t n = manifest.Files().size();
  AssetManifest m = AssetManifest::WithoutShadowedWav(manifest);
  if (m.Files().size() < n)
    write("[patch] " + std::to_string(n - m.Files().size()) + " .wav com .ogg ao lado: só o .ogg");
  if (!compressedTextures) return m;
  const std::size_t k = m.Files().size();
  AssetManifest t = AssetManifest::WithoutShadowedTextures(m);
  if (t.Files().size() < k) {
    write("[patch] " + std::to_string(k - t.Files().size()) + " texturas com .ktx2 ao lado: só o .ktx2");
  }
  return t;
}

}  // namespace vellmar
