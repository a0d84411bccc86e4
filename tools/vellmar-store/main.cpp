#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "check_signatures_command.h"
#include "hints.h"
#include "keygen_command.h"
#include "pack_command.h"
#include "platform/command_line.h"
#include "platform/system_info.h"
#include "publish_command.h"
#include "release_command.h"
#include "resign_command.h"
#include "serve_command.h"
#include "store_command.h"
#include "sync_command.h"
#include "tool_client.h"
#include "verify_command.h"

using vellmar::store::StoreCommand;

namespace {

/// The names a mistyped word on the command line may have meant: the subcommands when no subcommand
/// was recognised, else that subcommand's options.
std::vector<std::string> KnownNames(CLI::App& app, CLI::App* subcommand) {
  std::vector<std::string> names;
  if (!subcommand) {
    for (CLI::App* each : app.get_subcommands({})) names.push_back(each->get_name());
    return names;
  }
  for (const CLI::Option* option : subcommand->get_options()) {
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

/// After a parse failure: one "did you mean" line for the first word that is close to a known name.
void SuggestNearest(CLI::App& app, const std::vector<std::string>& argv) {
  const auto argc = static_cast<int>(argv.size());
  CLI::App* subcommand = nullptr;
  if (argc > 1) {
    for (CLI::App* each : app.get_subcommands({})) {
      if (each->get_name() == argv[1]) subcommand = each;
    }
  }
  std::vector<std::string> known = KnownNames(app, subcommand);
  for (int i = subcommand ? 2 : 1; i < argc; ++i) {
    std::string word = argv[i];
    if (subcommand && !word.starts_with("--")) continue;
    word = word.substr(0, word.find('='));
    if (std::find(known.begin(), known.end(), word) != known.end()) continue;
    if (auto nearest = vellmar::store::Hints::NearestOption(word, known)) {
      std::fprintf(stderr, "hint: did you mean %s?\n", nearest->c_str());
      return;
    }
    if (!subcommand) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vellmar-store: publishes Vellmar Online content stores and syncs folders from them"};
  app.set_version_flag("--version", "vellmar-store " + std::string(vellmar::store::kToolVersion));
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
  commands.push_back(std::make_unique<vellmar::store::ReleaseCommand>());

  std::vector<CLI::App*> subcommands;
  for (auto& command : commands) {
    subcommands.push_back(command->Register(app));
    subcommands.back()->footer(std::string(vellmar::store::ExitStatusHelp()));
  }
  // Every command reads its paths as UTF-8, so the arguments must be UTF-8 whatever the code page.
  std::vector<std::string> arguments = vellmar::platform::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& error) {
    // Help and version end well; every other parse failure is a usage error.
    if (app.exit(error) == 0) return vellmar::store::kExitOk;
    SuggestNearest(app, arguments);
    return vellmar::store::kExitUsage;
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    // Every command but the server is a short run whose large buffers come one after another.
    if (subcommands[i]->get_name() != "serve") vellmar::platform::KeepFreedHeapForReuse();
    int status = commands[i]->Run();
    // Everything the command wrote is closed; the system takes back its tables faster than
    // freeing them entry by entry (a noticeable share of a sync that finds nothing to do).
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return vellmar::store::kExitUsage;
}
