#pragma once

#include "store_command.h"

namespace vellmar::store {

/// "verify <folder> [--repair]": re-hashes what the folder's install state records and lists what
/// is missing or differs; 0 when all match, 1 otherwise. --repair drops those entries (and the
/// version) so that the next sync fetches them.
class VerifyCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_folder;
  bool m_repair = false;
};

}  // namespace vellmar::store
