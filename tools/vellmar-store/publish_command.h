#pragma once

#include <string>

#include "content/source_folder.h"
#include "store_command.h"

namespace vellmar::store {

/// `publish <source-folder> <store-folder> --version V [--channel NAME] [--force] [--flat]
/// [--symlinks=refuse|follow|skip]`: writes a folder into a content store and prints one summary line. Refused input
/// exits 2.
class PublishCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_source;
  std::string m_store;
  std::string m_version;
  std::string m_channel;
  bool m_force = false;
  bool m_flat = false;
  SymlinkPolicy m_symlinks = SymlinkPolicy::Refuse;
};

}  // namespace vellmar::store
