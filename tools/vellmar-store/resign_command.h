#pragma once

#include <string>

#include "signing_options.h"
#include "store_command.h"

namespace vellmar::store {

/// `resign <store> --sign-key FILE [--expires 30d]`: signs every pointer (and a flat manifest) of a
/// store folder again with a new serial and expiry, without touching its content; one line each.
class ResignCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_store;
  SigningOptions m_signing;
};

}  // namespace vellmar::store
