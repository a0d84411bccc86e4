#pragma once

#include <string>

#include "store_command.h"

namespace vellmar::store {

/// `keygen <key-file>`: makes a new Ed25519 signing key, writes its seed to a new file readable by
/// its owner only, and prints the public key (for "trustedKeys") and its key id.
class KeygenCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_keyFile;
};

}  // namespace vellmar::store
