#pragma once

#include <string>

#include "content/source_folder.h"
#include "content/windows_names.h"
#include "signing_options.h"
#include "store_command.h"

namespace vellmar::store {

/// `publish <source-folder> <store-folder> --version V [--channel NAME] [--force] [--flat] [--delta-min SIZE]
/// [--symlinks=refuse|follow|skip] [--allow-windows-unsafe] [--sign-key FILE [--expires 30d]]`: writes a folder into
/// a content store and prints one summary line; with a key, signs the new pointer (or flat manifest) and prints a
/// second line. Refused input, a key file inside the source or the store and names Windows cannot hold included,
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
  std::string m_deltaMin = "8M";
  SigningOptions m_signing;
  SymlinkPolicy m_symlinks = SymlinkPolicy::Refuse;
  WindowsUnsafeNames m_unsafeNames = WindowsUnsafeNames::Refuse;
};

}  // namespace vellmar::store
