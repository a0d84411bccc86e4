#pragma once

#include <string>
#include <vector>

#include "store_command.h"
#include "tool_client.h"

namespace vellmar::store {

/// `check-signatures <store-or-url> --key BASE64 [--channel NAME]... [--flat] [--ca-file PEM]`: for
/// monitoring. Checks every pointer of a store folder (or, for a URL, the named channels, else the
/// default pointer; with --flat the flat manifest) against the keys, as a launcher does, and
/// passes (exit 0) only when each is validly signed and more than 7 days from expiry. One line each.
class CheckSignaturesCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_target;
  std::vector<std::string> m_keys;
  std::vector<std::string> m_channels;
  bool m_flat = false;
  std::string m_caFile;
  std::int32_t m_maxManifestMB = kDefaultMaxManifestMB;
};

}  // namespace vellmar::store
