#pragma once

#include <filesystem>
#include <string>

namespace vellmar::test {

/// The exit status (-1 when the program did not exit normally) and everything it wrote to
/// standard output and standard error.
struct CommandRun {
  int Status = -1;
  std::string Output;
};

/// Runs `command` through the shell and waits for it.
CommandRun RunCommand(const std::string& command);

/// `path` in single quotes for the shell.
std::string Quote(const std::filesystem::path& path);

}  // namespace vellmar::test
