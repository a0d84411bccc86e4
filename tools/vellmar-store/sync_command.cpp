#include "sync_command.h"

#include <fstream>
#include <sstream>

#include "base/file_text.h"
#include "base/paths.h"
#include "console.h"
#include "content/asset_sync.h"
#include "interrupt.h"

namespace vellmar::store {

namespace {

std::string ReadAll(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(PathFromUtf8(path));
  if (!text) throw Error(ErrorKind::NotFound, "arquivo não encontrado: " + path);
  return std::move(*text);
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
    if (!m_caFile.empty()) options.ClientOptions.CaPem = ReadAll(m_caFile);
    AssetSync::RunAsync(options);
    console.EndProgress();
    return kExitOk;
  } catch (const std::exception& error) {
    console.EndProgress();
    console.Line(AssetSync::ErrorText(error));
    return kExitFailed;
  }
}

CLI::App* SyncCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("sync", "Bring a folder to the content of a store channel or a flat folder");
  command->add_option("url", m_url, "Base URL of the store or flat folder")->required();
  command->add_option("folder", m_folder, "Folder to synchronize")->required();
  m_channelOption = command->add_option(
      "--channel", m_channel, "Store channel (\"\" = the store's default pointer); without it: a flat folder");
  command->add_option("--concurrency", m_concurrency, "Downloads in flight")->capture_default_str();
  command->add_option("--rate", m_rate, "Requests per second (0 = unpaced)")->capture_default_str();
  command->add_option("--retries", m_retries, "Retries per file")->capture_default_str();
  command->add_option("--retry-delay-ms", m_retryDelayMs, "Base delay of the retry back-off")->capture_default_str();
  command->add_option("--ca-file", m_caFile, "Trust these PEM certificate authorities instead of the system's");
  return command;
}

}  // namespace vellmar::store
