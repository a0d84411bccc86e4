#include "sync_command.h"

#include <cmath>
#include <limits>

#include "base/file_text.h"
#include "base/paths.h"
#include "console.h"
#include "content/asset_sync.h"
#include "interrupt.h"

namespace vellmar::store {

namespace {

/// One thread and at most one connection per download in flight: beyond this, more only costs.
constexpr int kMaxConcurrency = 1024;

/// The PEM text of the --ca-file; the option parser has seen the file exist, so this fails only for a file
/// that cannot be read, which is a usage error like a missing one.
std::string ReadCaFile(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(PathFromUtf8(path));
  if (!text) throw Error(ErrorKind::Argument, "arquivo ilegível: " + path);
  return std::move(*text);
}

/// Accepts finite numbers from `min` up; NaN and infinities are refused like any other bad value.
CLI::Validator FiniteAtLeast(double min) {
  return CLI::Validator(
      [min](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < min)
          return "must be a finite number of at least " + CLI::detail::to_string(min);
        return {};
      },
      "FLOAT >= " + CLI::detail::to_string(min));
}

}  // namespace

int SyncCommand::Run() {
  Console console;
  SyncOptions options;
  options.Url = m_url;
  if (m_channelOption->count() > 0) options.Channel = m_channel;
  options.Dir = PathFromUtf8(m_folder);
  options.Concurrency = m_concurrency;
  options.RequestsPerSecond = m_rate;
  options.Retries = m_retries;
  options.RetryDelayMs = m_retryDelayMs;
  options.Log = [&](const std::string& line) { console.Line(line); };
  options.OnProgress = [&](const SyncProgress& progress) { console.Progress(progress); };
  options.Cancel = StopOnInterrupt();
  try {
    if (!m_caFile.empty()) options.ClientOptions.CaPem = ReadCaFile(m_caFile);
    AssetSync::RunAsync(options);
    console.EndProgress();
    return kExitOk;
  } catch (const std::exception& error) {
    console.EndProgress();
    console.Line(EndingText(error, options.Cancel));
    return ExitStatusAfter(error, options.Cancel);
  }
}

CLI::App* SyncCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("sync", "Bring a folder to the content of a store channel or a flat folder");
  command->add_option("url", m_url, "Base URL of the store or flat folder")->required();
  command->add_option("folder", m_folder, "Folder to synchronize")->required();
  m_channelOption = command->add_option(
      "--channel", m_channel, "Store channel (\"\" = the store's default pointer); without it: a flat folder");
  command->add_option("--concurrency", m_concurrency, "Downloads in flight")
      ->check(CLI::Range(1, kMaxConcurrency))
      ->capture_default_str();
  command->add_option("--rate", m_rate, "Requests per second (0 = unpaced)")
      ->check(FiniteAtLeast(0))
      ->capture_default_str();
  command->add_option("--retries", m_retries, "Retries per file")
      ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()))
      ->capture_default_str();
  command->add_option("--retry-delay-ms", m_retryDelayMs, "Base delay of the retry back-off")
      ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()))
      ->capture_default_str();
  command->add_option("--ca-file", m_caFile, "Trust these PEM certificate authorities instead of the system's")
      ->check(CLI::ExistingFile);
  return command;
}

}  // namespace vellmar::store
