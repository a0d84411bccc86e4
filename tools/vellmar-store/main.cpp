#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "check_signatures_command.h"
#include "keygen_command.h"
#include "pack_command.h"
#include "publish_command.h"
#include "resign_command.h"
#include "serve_command.h"
#include "store_command.h"
#include "sync_command.h"
#include "verify_command.h"

using vellmar::store::StoreCommand;

int main(int argc, char** argv) {
  CLI::App app{"vellmar-store: publishes Vellmar Online content stores and syncs folders from them"};
  app.set_version_flag("--version", "vellmar-store 0.1.0");
  app.require_subcommand(1);
  app.footer(std::string(vellmar::store::ExitStatusHelp()));

  std::vector<std::unique_ptr<StoreCommand>> commands;
  commands.push_back(std::make_unique<vellmar::store::PublishCommand>());
  commands.push_back(std::make_unique<vellmar::store::SyncCommand>());
  commands.push_back(std::make_unique<vellmar::store::VerifyCommand>());
  commands.push_back(std::make_unique<vellmar::store::ServeCommand>());
  commands.push_back(std::make_unique<vellmar::store::PackCommand>());
  commands.push_back(std::make_unique<vellmar::store::KeygenCommand>());
  commands.push_back(std::make_unique<vellmar::store::ResignCommand>());
  commands.push_back(std::make_unique<vellmar::store::CheckSignaturesCommand>());

  std::vector<CLI::App*> subcommands;
  for (auto& command : commands) {
    subcommands.push_back(command->Register(app));
    subcommands.back()->footer(std::string(vellmar::store::ExitStatusHelp()));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end well; every other parse failure is a usage error.
    return app.exit(error) == 0 ? vellmar::store::kExitOk : vellmar::store::kExitUsage;
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    int status = commands[i]->Run();
    // Everything the command wrote is closed; the system takes back its tables faster than
    // freeing them entry by entry (a noticeable share of a sync that finds nothing to do).
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return vellmar::store::kExitUsage;
}
