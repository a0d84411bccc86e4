#pragma once

#include "store_command.h"

namespace vellmar::store {

/// "sync <url> <folder>": one sync run with its log on standard error (and a live progress bar on
/// a terminal). Exits with ExitStatusOf the error that ended the run; Ctrl-C cancels with the state
/// saved and exits kExitInterrupted.
class SyncCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_url;
  std::string m_folder;
  std::string m_channel;
  CLI::Option* m_channelOption = nullptr;
  std::int32_t m_concurrency = 32;
  double m_rate = 150;
  std::int32_t m_retries = 6;
  std::int32_t m_retryDelayMs = 1000;
  std::string m_caFile;
};

}  // namespace vellmar::store
