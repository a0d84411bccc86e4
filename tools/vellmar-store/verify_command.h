#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "store_command.h"
#include "tool_client.h"

namespace vellmar::store {

/// "verify <folder> [--repair]": re-hashes what the folder's install state records and lists the files
/// that are missing or differ. 0 only for a complete install: a state with a version whose files all
/// match; otherwise it says that the folder needs a sync and exits kExitFailed. --repair drops the entries
/// that failed (and the version) so that the next sync fetches them, and names the command to run.
/// With --url (and --channel) the folder is compared with the store's current manifest instead: missing,
/// differing and extra files; --repair then runs the sync that fetches what is missing or differs.
class VerifyCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  int RunLocal(const std::filesystem::path& dir, const std::stop_token& interrupt);
  int RunAgainstStore(const std::filesystem::path& dir, const std::stop_token& interrupt);

  std::string m_folder;
  bool m_repair = false;
  std::string m_url;
  std::string m_channel;
  CLI::Option* m_channelOption = nullptr;
  std::string m_caFile;
  std::int32_t m_maxManifestMB = kDefaultMaxManifestMB;
};

}  // namespace vellmar::store
