#pragma once

#include "store_command.h"

namespace vellmar::store {

/// "verify <folder> [--repair]": re-hashes what the folder's install state records and lists the files
/// that are missing or differ. 0 only for a complete install: a state with a version whose files all
/// match; otherwise it says that the folder needs a sync and exits kExitFailed. --repair drops the entries
/// that failed (and the version) so that the next sync fetches them.
class VerifyCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_folder;
  bool m_repair = false;
};

}  // namespace vellmar::store
