#pragma once

#include <CLI/CLI.hpp>

#include "exit_status.h"

namespace vellmar::store {

/// One subcommand of vellmar-store: declares its arguments, then runs when it was chosen.
class StoreCommand {
 public:
  virtual ~StoreCommand() = default;

  /// Adds the subcommand and its options to `app`; the returned subcommand tells whether it was chosen.
  virtual CLI::App* Register(CLI::App& app) = 0;
  /// Runs with the parsed arguments and returns the process exit status.
  virtual int Run() = 0;
};

}  // namespace vellmar::store
