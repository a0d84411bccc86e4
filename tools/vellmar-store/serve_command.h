#pragma once

#include <string>

#include "store_command.h"

namespace vellmar::store {

/// `serve <folder> [--host 127.0.0.1] [--port N] [--tls-cert FILE --tls-key FILE]`: serves the files below
/// the folder read-only (GET and HEAD, single byte ranges, conditional requests), prints its address
/// ("http://127.0.0.1:PORT/") on one line of standard output and runs until SIGINT or SIGTERM. Port 0 takes
/// any free port. Each request is logged on standard error; answers are those of StaticFiles::Answer and
/// carry StaticFiles::CacheControlOf their path.
class ServeCommand : public StoreCommand {
 public:
  CLI::App* Register(CLI::App& app) override;
  int Run() override;

 private:
  std::string m_folder;
  std::string m_host = "127.0.0.1";
  int m_port = 0;
  std::string m_certificate;
  std::string m_key;
};

}  // namespace vellmar::store
