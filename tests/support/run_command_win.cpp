/*
 * Runs a command through _popen and gathers its output, with standard error redirected into the
 * same pipe.
 */
#include <cstdio>

#include "support/run_command.h"

namespace vellmar::test {

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = _popen((command + " 2>&1").c_str(), "r");
  // Status is still -1 here.
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Output.append(buffer, n);
  run.Status = _pclose(pipe);
  return run;
}

std::string Quote(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace vellmar::test
