/*
 * Brings a local folder to the content of a store channel or flat folder, or only prints the plan
 * for doing so. `Register` binds the options to members, and `Run` reads them after parsing. A
 * normal run builds one HTTP client, fetches the manifest with it, optionally seeds the folder
 * from a pack and then hands everything to the sync engine. The reporter receives the log lines,
 * the progress and the ending, and errors derived from `std::exception` become an exit status with
 * a possible hint.
 */
#include "sync_command.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/file_text.h"
#include "base/paths.h"
#include "byte_rate_option.h"
#include "ca_file.h"
#include "console.h"
#include "content/store_trust.h"
#include "dry_run.h"
#include "games/asset_pack.h"
#include "interrupt.h"
#include "path_checks.h"
#include "sync_reporter.h"

namespace vellmar::store {

namespace {

/// One thread and at most one connection per download in flight: beyond this, more only costs.
constexpr int kMaxConcurrency = 1024;
// Used for pack seeding in place of the user's --concurrency, which governs the sync itself.
constexpr int kPackConcurrency = 4;

/// Accepts finite numbers from `min` up; NaN and infinities are refused like any other bad value.
CLI::Validator FiniteAtLeast(double min) {
  // CLI11 takes an empty string from a validator as acceptance and other text as the error
  // message.
  return CLI::Validator(
      [min](std::string& text) -> std::string {
        double value = 0;
        // The `isfinite` test is needed besides the comparison, because NaN < min is false and NaN
        // would pass. With a minimum of 0, "0" is accepted while "-1", "inf" and "abc" are
        // refused.
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < min)
          return "must be a finite number of at least " + CLI::detail::to_string(min);
        return {};
      },
      "FLOAT >= " + CLI::detail::to_string(min));
}

}  // namespace

// The limiter belongs to the client, so the manifest fetch, the pack seeding and the downloads
// that share this client draw on one byte budget. "500K" gives 500 * 1024 = 512000 bytes per
// second, and 0 means no limit.
std::shared_ptr<HttpClient> SyncCommand::MakeClient() const {
  HttpClientOptions options = ToolClientOptions(m_transfer.CaFile, m_transfer.MaxManifestMB);
  options.Limiter = std::make_shared<ByteRateLimiter>(ParseByteRate(m_transfer.LimitRate).value_or(0));
  return AssetSync::CreateHttpClient(m_transfer.Concurrency, std::move(options));
}

AssetManifest SyncCommand::FetchManifest(HttpClient& http, const std::stop_token& cancel) const {
  // With keys the manifest is taken only with a valid statement of one of them, as the launcher does;
  // serials are not remembered, since the tool keeps no state of its own between runs.
  std::shared_ptr<const StoreTrust> trust = StoreTrust::From(m_transfer.Keys, std::nullopt);
  // The option's count decides, not whether `m_channel` is empty: --channel "" is a valid request
  // for the store's default pointer, while leaving the option out selects a flat folder.
  if (m_channelOption->count() > 0) {
    return AssetSync::FetchChannelManifestAsync(http, m_url, m_channel, cancel, trust.get());
  }
  return AssetSync::FetchManifestAsync(http, m_url, cancel, trust.get());
}

// Runs on the same manifest checks as a real sync, but ends with the plan. `Progress` is not
// called on this path, so the reporter's ticker has nothing to show and cannot mix with the plan
// text on standard output.
int SyncCommand::DryRunPlan(HttpClient& http, SyncReporter& reporter, const std::stop_token& cancel) {
  AssetManifest manifest = FetchManifest(http, cancel);
  SyncPlan plan = DryRun::Plan(manifest, std::filesystem::absolute(PathFromUtf8(m_folder)),
                               m_mode.Check ? HashUnknown::Yes : HashUnknown::No, cancel);
  // `Event` drops the JSON unless --json is set, and the next line prints the readable text only
  // without --json and -q, so at most one of the two forms appears.
  reporter.Event(SyncEvents::Plan(plan));
  if (!m_mode.Json && !m_mode.Quiet) std::fputs((SyncEvents::PlanText(plan) + "\n").c_str(), stdout);
  // No `SyncResult` exists here, so with --json the closing event carries the status and the
  // seconds without file counts.
  reporter.End(kExitOk, std::nullopt, std::nullopt, "");
  return kExitOk;
}

// Needs the manifest already fetched, since the pack options carry it. It reuses the run's client
// and stop token, so Ctrl-C and the byte limit apply to seeding as well.
void SyncCommand::Seed(const std::shared_ptr<HttpClient>& http, const AssetManifest& manifest, SyncReporter& reporter,
                       const std::stop_token& cancel) const {
  PackOptions options;
  options.IndexUrl = m_mode.Pack;
  options.Dir = PathFromUtf8(m_folder);
  options.Manifest = manifest;
  options.Http = http;
  options.Log = [&](const std::string& line) { reporter.Log(line); };
  // An operator testing a pack wants it used for any missing file, not only for a nearly empty folder.
  options.MinMissing = 1;
  options.Concurrency = kPackConcurrency;
  options.Retries = m_transfer.Retries;
  options.RetryDelayMs = m_transfer.RetryDelayMs;
  options.Cancel = cancel;
  // The seeding logs what it did; whatever the pack did not deliver is left to the sync.
  AssetPack::SeedAsync(options);
}

// The channel listing is passed as a callback, so the extra request is made only if the hint logic
// asks for it.
std::optional<std::string> SyncCommand::HintFor(const std::exception& error, HttpClient* http) const {
  HintContext context{m_url, m_channelOption->count() > 0, m_channel, !m_transfer.CaFile.empty(), std::nullopt};
  return Hints::After(error, std::move(context), [&]() -> std::optional<std::vector<std::string>> {
    // The client is still null when the failure came before or inside `MakeClient`; the hint then
    // has to do without a channel list.
    if (!http) return std::nullopt;
    return Hints::ListChannels(*http, m_url);
  });
}

// Dry runs and real syncs share one try block, so both report failures through the same `End`
// call.
int SyncCommand::Run() {
  // Before the reporter's ticker starts: every thread must leave the signals to the waiting one.
  std::stop_token interrupt = StopOnInterrupt();
  Console console;
  SyncReporter reporter(console, SyncReporter::ModeFor(m_mode.Json, m_mode.Quiet, console.IsTerminal()),
                        m_transfer.Rate);
  // Declared outside the try block because the handler needs both: the client for hints and the
  // result for the final counts.
  std::shared_ptr<HttpClient> http;
  std::optional<SyncResult> result;
  try {
    // The folder is listed while the manifest is fetched; a pack seeding writes into it in between.
    std::shared_ptr<FolderSurvey> survey;
    // With a pack the survey stays null, because a listing taken now would miss the files that
    // seeding writes. A dry run makes its own plan and needs none.
    if (!m_mode.DryRun && m_mode.Pack.empty()) survey = AssetSync::StartSurvey(PathFromUtf8(m_folder));
    http = MakeClient();
    if (m_mode.DryRun) return DryRunPlan(*http, reporter, interrupt);
    SyncOptions options;
    options.Url = m_url;
    if (m_channelOption->count() > 0) options.Channel = m_channel;
    options.Dir = PathFromUtf8(m_folder);
    options.Http = http;
    options.Concurrency = m_transfer.Concurrency;
    options.RequestsPerSecond = m_transfer.Rate;
    options.Retries = m_transfer.Retries;
    options.RetryDelayMs = m_transfer.RetryDelayMs;
    // --no-delta reaches the engine as a minimum size of 0; otherwise the engine's own default
    // stays in force.
    if (m_mode.NoDelta) options.DeltaMinBytes = 0;
    // The reporter shows the progress; the run's own progress line would repeat it.
    options.ProgressEveryMs = std::numeric_limits<std::int32_t>::max();
    options.Log = [&](const std::string& line) { reporter.Log(line); };
    options.OnProgress = [&](const SyncProgress& progress) { reporter.Progress(progress); };
    options.Cancel = interrupt;
    // Into a new folder, the downloads' connections are opened while the manifest comes.
    options.Gate = std::make_shared<RateGate>(options.RequestsPerSecond);
    // The warm-up gets the same gate as the run, so its requests and the downloads are paced
    // together. It must start before `FetchManifest` to use that waiting time, and the pointer
    // keeps it alive until the try block ends. A flat folder gets no warm-up.
    std::unique_ptr<ConnectionWarmup> warmup =
        options.Channel ? AssetSync::WarmUp(*http, options.Gate, m_url, m_channel, options.Dir, options.Concurrency)
                        : nullptr;
    // Both `Seed`, which dereferences this optional, and the sync use this one manifest, so a
    // version published in the meantime cannot split the run between two.
    options.Manifest = FetchManifest(*http, interrupt);
    options.Survey = std::move(survey);
    if (!m_mode.Pack.empty()) Seed(http, *options.Manifest, reporter, interrupt);
    result = AssetSync::RunAsync(options);
    reporter.End(kExitOk, result, std::nullopt, "");
    return kExitOk;
  } catch (const std::exception& error) {
    // A `SyncException` carries the counts reached before the failure, so the final event can
    // still report them. For other errors `result` stays empty.
    if (const auto* failed = dynamic_cast<const SyncException*>(&error)) result = failed->Result();
    int status = interrupt.stop_requested() ? ExitStatusOf(error, Interrupted::Yes) : ExitStatusOf(error);
    std::string ending = EndingText(error, interrupt);
    std::string text = ending;
    // After Ctrl-C no hint is sought, since it could send another request to the store while the
    // user is waiting for the exit.
    if (!interrupt.stop_requested()) {
      if (std::optional<std::string> hint = HintFor(error, http.get())) text += "\n" + *hint;
    }
    // `ending` alone goes into the JSON error field, while `text` adds the hint on a second line
    // for the console.
    reporter.End(status, result, ending, text);
    return ExitStatusAfter(error, interrupt);
  }
}

// The options write straight into members, so this object must stay alive and in place until
// parsing and `Run` are over. `Register` has to come first, because `Run` dereferences
// `m_channelOption`.
CLI::App* SyncCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("sync", "Bring a folder to the content of a store channel or a flat folder");
  command->add_option("url", m_url, "Base URL of the store or flat folder")->required();
  command->add_option("folder", m_folder, "Folder to synchronize")->required();
  m_channelOption = command->add_option(
      "--channel", m_channel, "Store channel (\"\" = the store's default pointer); without it: a flat folder");
  command->add_option("--concurrency", m_transfer.Concurrency, "Downloads in flight")
      ->check(CLI::Range(1, kMaxConcurrency))
      ->capture_default_str();
  command->add_option("--rate", m_transfer.Rate, "Requests per second (0 = unpaced)")
      ->check(FiniteAtLeast(0))
      ->capture_default_str();
  command
      ->add_option(
          "--limit-rate", m_transfer.LimitRate,
          "Bytes per second of all downloads together, with K, M or G (powers of 1024): 500K, 10M (0 = no limit)")
      ->check(ByteRateValidator())
      ->capture_default_str();
  command->add_option("--retries", m_transfer.Retries, "Retries per file")
      ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()))
      ->capture_default_str();
  command->add_option("--retry-delay-ms", m_transfer.RetryDelayMs, "Base delay of the retry back-off")
      ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()))
      ->capture_default_str();
  command->add_option("--ca-file", m_transfer.CaFile, "Trust these PEM certificate authorities instead of the system's")
      ->check(ExistingFile());
  command->add_option("--key", m_transfer.Keys,
                      "Require the manifest to be signed by this public key (base64, from keygen); repeat for several");
  AddMaxManifestOption(*command, m_transfer.MaxManifestMB);
  command->add_flag("--no-delta", m_mode.NoDelta,
                    "Download changed files whole, even where the store has block signatures for them");
  command->add_option("--pack", m_mode.Pack, "Seed the folder from this install pack index (URL) before the sync");
  CLI::Option* dryRun =
      command->add_flag("--dry-run", m_mode.DryRun, "Print what the sync would fetch, adopt and delete; write nothing");
  // `needs` makes --check without --dry-run a parse error, so `m_mode.Check` matters only to
  // `DryRunPlan`.
  command->add_flag("--check", m_mode.Check, "With --dry-run: hash unknown files of the right length")->needs(dryRun);
  CLI::Option* json = command->add_flag("--json", m_mode.Json,
                                        "One JSON object per line on standard output: plan, progress every "
                                        "second, each failure, the result");
  // --json and -q exclude each other at parsing, so the order in which `ModeFor` tests them does
  // not matter for this command.
  command->add_flag("-q,--quiet", m_mode.Quiet, "Print only errors")->excludes(json);
  return command;
}

}  // namespace vellmar::store
