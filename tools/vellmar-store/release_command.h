#pragma once

#include <string>

#include "signing_options.h"
#include "store_command.h"

namespace vellmar::store {

/// `release <built-folder> <feed-folder> --version V [--channel win] [--id Vellmar] [--title TEXT]
/// [--main-exe FILE] [--force] [--sign-key FILE [--expires 30d]]`: packs a built launcher as a full
/// release of the update layer, adds it to the channel's release feed and prints one summary line; with
/// a key, signs the feed and prints a second line. Refused input exits 2.
class ReleaseCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_built;
  std::string m_feed;
  std::string m_version;
  std::string m_channel = "win";
  std::string m_id = "Vellmar";
  std::string m_title = "Vellmar Online";
  std::string m_mainExe;
  bool m_force = false;
  SigningOptions m_signing;
};

}  // namespace vellmar::store
