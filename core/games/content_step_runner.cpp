/*
 * Runs one content step against a store and turns its errors into results, while cancellation
 * passes through as an exception. A channel step checks for a store, fetches the manifest, records
 * its version, lets the source shape and seed, and then hands over to the single sync run, which
 * can also be called alone for another step. When the manifest cannot be fetched, an installed
 * client is kept if there is one. The channel version is the one member that changes after
 * construction, and a mutex guards it because other threads may read it during a run.
 */
#include "games/content_step_runner.h"

#include "base/paths.h"
#include "base/text.h"
#include "content/asset_channel.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

bool IsBlankStore(std::string_view text) { return Trim(text).empty(); }

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return platform::IsRegularFile(path, error);
}

// None both when the folder has no install state and when its state names no version.
std::optional<std::string> InstalledIn(const std::filesystem::path& dir) {
  std::optional<InstallState> state = AssetSync::ReadState(dir);
  return state ? state->Version : std::nullopt;
}

// End keeps its default, Synced, here, so a caller must look at Failure before it reads End.
ChannelStepEnd Failed(ContentResult result) {
  ChannelStepEnd end;
  end.Failure = std::move(result);
  return end;
}

ChannelStepEnd Kept(ChannelEnd how, std::optional<std::string> installed) {
  ChannelStepEnd end;
  end.End = how;
  end.Installed = std::move(installed);
  return end;
}

}  // namespace

ContentStepRunner::ContentStepRunner(std::shared_ptr<HttpClient> http, ContentSinks sinks, ContentTuning tuning)
    : m_http(std::move(http)), m_sinks(std::move(sinks)), m_tuning(tuning) {}

std::optional<std::string> ContentStepRunner::ChannelVersion() const {
  // The copy is made while the lock is held, so a reader never sees a string that a run is just
  // replacing.
  std::lock_guard lock(m_versionLock);
  return m_channelVersion;
}

ChannelStepEnd ContentStepRunner::RunChannelAsync(const ChannelSource& source, const std::stop_token& cancel) {
  m_sinks.Started(ContentStep::Game);
  const std::string& tag = source.Tag;
  const std::string& store = source.StoreUrl;
  const std::string exe = PathToUtf8(source.Exe);
  // A store address of nothing but white space counts as not configured.
  if (IsBlankStore(store)) {
    bool exists = IsRegularFile(source.Exe);
    m_sinks.Write(tag + "sem storeUrl: " + source.Kept + " fica como está (" + (exists ? exe : "ausente") + ")");
    if (exists) return Kept(ChannelEnd::Unsourced, std::nullopt);
    return Failed(ContentResult{.Outcome = ContentOutcome::ListFailed, .Step = ContentStep::Game, .Error = exe});
  }

  // The folder is listed while the manifest is fetched, unless a seeding is to write into it first.
  std::shared_ptr<FolderSurvey> survey;
  if (!source.Seed) survey = AssetSync::StartSurvey(source.Dir);
  // Into a new folder, the downloads' connections are opened while the manifest comes.
  auto gate = std::make_shared<RateGate>(source.RequestsPerSecond);
  // The warm-up and the later sync run share one gate, so the requests of both count against the
  // same pacing. The local variable keeps the warm-up alive until this method returns, past the
  // end of the sync.
  std::unique_ptr<ConnectionWarmup> warmup =
      AssetSync::WarmUp(*m_http, gate, store, source.Channel, source.Dir, source.Concurrency);
  std::optional<AssetManifest> fetched;
  try {
    fetched = AssetSync::FetchChannelManifestAsync(*m_http, store, source.Channel, cancel, source.Trust.get());
  } catch (const std::exception& error) {
    // The token decides, not the exception's type: once a stop is requested, whatever error the
    // fetch raises leaves the step instead of becoming an offline result.
    if (cancel.stop_requested()) throw;
    std::optional<std::string> installed = InstalledIn(source.Dir);
    // Building the line re-checks the channel name: an invalid name leaves the run from here.
    m_sinks.Write(tag + store + AssetChannel::PointerKey(source.Channel) + " inacessível (" +
                  AssetSync::ErrorText(error) + "); instalado: " + installed.value_or("nada"));
    // Both signs are needed to keep a client: a recorded version without the program, or a program
    // without a recorded version, ends as ListFailed.
    if (installed && IsRegularFile(source.Exe)) return Kept(ChannelEnd::Offline, installed);
    return Failed(
        ContentResult{.Outcome = ContentOutcome::ListFailed, .Step = ContentStep::Game, .Error = error.what()});
  }
  {
    // The block frees the lock before the long sync starts. The version is stored as the channel
    // gave it, before Shape, and stays stored even if the sync then fails.
    std::lock_guard lock(m_versionLock);
    m_channelVersion = fetched->Version();
  }

  const AssetManifest manifest = source.Shape ? source.Shape(*fetched) : *fetched;
  m_sinks.Write(tag + store + AssetChannel::PointerKey(source.Channel) + ": " + manifest.Version() + " (" +
                std::to_string(manifest.Files().size()) + " arquivos) -> " + PathToUtf8(source.Dir));
  // Seeding comes after shaping, so it works from the same manifest as the sync, and before the
  // sync, so that the run finds the seeded files in place. It stands outside the try blocks, so
  // its cancellation reaches the caller.
  if (source.Seed) source.Seed(manifest, cancel);

  SyncOptions options;
  options.Url = store;
  options.Channel = source.Channel;
  options.Dir = source.Dir;
  options.Manifest = manifest;
  // Null when the source seeds, since no survey was started then.
  options.Survey = std::move(survey);
  options.Concurrency = source.Concurrency;
  options.RequestsPerSecond = source.RequestsPerSecond;
  options.Gate = gate;
  options.IsPlayerPath = source.IsPlayerPath;
  options.ForeignFolders = source.ForeignFolders;
  ChannelStepEnd end;
  end.Failure = SyncAsync(ContentStep::Game, tag, options, end.Sync, cancel);
  return end;
}

std::optional<ContentResult> ContentStepRunner::SyncAsync(ContentStep step, const std::string& tag,
                                                          SyncOptions& options, SyncResult& result,
                                                          const std::stop_token& cancel) {
  // These fields are set for every run and replace what the caller put there; address, folder,
  // manifest and pacing remain the caller's to fill in.
  options.Http = m_http;
  options.Retries = m_tuning.Retries;
  options.RetryDelayMs = m_tuning.RetryDelayMs;
  options.DeltaMinBytes = m_tuning.DeltaMinBytes;
  options.OnProgress = m_sinks.Tagged(step);
  options.Log = m_sinks.Prefixed(tag);
  options.Cancel = cancel;
  m_sinks.Pacing(step, options.RequestsPerSecond);
  try {
    result = AssetSync::RunAsync(options);
  } catch (const std::exception& error) {
    if (cancel.stop_requested()) throw;
    m_sinks.Write(tag + "falhou: " + error.what());
    // A manifest the folder cannot take (names Windows cannot hold) fails every run alike: the list
    // itself is at fault, and trying again cannot continue anything.
    if (KindOf(error) == ErrorKind::Format) {
      return ContentResult{.Outcome = ContentOutcome::ListFailed, .Step = step, .Error = error.what()};
    }
    // For an error that is not a SyncException the count is 0 and the shortage none, yet Refusal
    // may still name a cause found in the error itself.
    return ContentResult{.Outcome = ContentOutcome::Failed,
                         .Step = step,
                         .Error = error.what(),
                         .FailedFiles = ContentResult::FailedFilesOf(error),
                         .Shortage = ContentResult::ShortageOf(error),
                         .Refusal = ContentResult::RefusalOf(error)};
  }
  if (auto list = ContentResult::FetchedList(result)) m_sinks.Write(tag + "baixados: " + *list);
  return std::nullopt;
}

}  // namespace vellmar
