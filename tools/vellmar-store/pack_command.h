#pragma once

#include <cstdint>
#include <string>

#include "content/source_folder.h"
#include "content/windows_names.h"
#include "store_command.h"

namespace vellmar::store {

/// `pack <source-folder> <out-folder> --version V [--part-size MiB] [--index NAME] [--allow-windows-unsafe]`:
/// writes an install pack of a folder (zip parts under parts/ and the index) and prints one summary line.
/// Refused input, names Windows cannot hold included, exits 2.
class PackCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_source;
  std::string m_out;
  std::string m_version;
  std::int64_t m_partSizeMiB = 256;
  std::string m_index = "assets-pack.json";
  SymlinkPolicy m_symlinks = SymlinkPolicy::Refuse;
  WindowsUnsafeNames m_unsafeNames = WindowsUnsafeNames::Refuse;
};

}  // namespace vellmar::store
