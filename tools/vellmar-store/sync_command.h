#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/asset_sync.h"
#include "hints.h"
#include "store_command.h"
#include "tool_client.h"

namespace vellmar::store {

class SyncReporter;

/// "sync <url> <folder>": one sync run with its log on standard error and its progress as a live bar
/// (terminal), a line every 5 s, JSON lines (--json) or nothing (-q). --limit-rate caps the bytes per
/// second of every download, --pack seeds the folder from an install pack first, --dry-run only prints
/// the plan, --key requires a signed manifest. Exits with ExitStatusOf the error that ended the run, with a hint line
/// for common failures; Ctrl-C cancels with the state saved and exits kExitInterrupted.
class SyncCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::shared_ptr<HttpClient> MakeClient() const;
  AssetManifest FetchManifest(HttpClient& http, const std::stop_token& cancel) const;
  int DryRunPlan(HttpClient& http, SyncReporter& reporter, const std::stop_token& cancel);
  void Seed(const std::shared_ptr<HttpClient>& http, const AssetManifest& manifest, SyncReporter& reporter,
            const std::stop_token& cancel) const;
  /// The hint line after `error`, or none; lists the store's channels through `http` when given.
  std::optional<std::string> HintFor(const std::exception& error, HttpClient* http) const;

  /// How the downloads go: connections, pacing, byte rate, retries, whom to trust.
  struct Transfer {
    std::int32_t Concurrency = 32;
    double Rate = 150;
    std::string LimitRate = "0";
    std::int32_t Retries = 6;
    std::int32_t RetryDelayMs = 1000;
    std::string CaFile;
    std::vector<std::string> Keys;
    std::int32_t MaxManifestMB = kDefaultMaxManifestMB;
  };
  /// What the run does besides the plain sync, and what it prints.
  struct Mode {
    std::string Pack;
    bool DryRun = false;
    bool Check = false;
    bool NoDelta = false;
    bool Json = false;
    bool Quiet = false;
  };

  std::string m_url;
  std::string m_folder;
  std::string m_channel;
  CLI::Option* m_channelOption = nullptr;
  Transfer m_transfer;
  Mode m_mode;
};

}  // namespace vellmar::store
