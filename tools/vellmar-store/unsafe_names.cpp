/*
 * Lets a command accept names that Windows cannot hold, and turns the error raised over such names
 * into text for the user. The flag only changes the caller's policy variable; the report is built
 * later from the problems that the exception carries, one line each with its reason.
 */
#include "unsafe_names.h"

#include <fmt/format.h>

namespace vellmar::store {

namespace {

std::string Reason(const WindowsNameProblem& problem) {
  switch (problem.Fault) {
    case WindowsNameFault::ReservedName: return fmt::format("\"{}\" is a device name on Windows", problem.Detail);
    case WindowsNameFault::TrailingDotOrSpace:
      return fmt::format("Windows drops the \".\" or \" \" at the end of \"{}\"", problem.Detail);
    case WindowsNameFault::ForbiddenCharacter:
      return fmt::format("Windows does not allow {} in a name", problem.Detail);
    case WindowsNameFault::CaseTwin:
      return fmt::format("the same file as \"{}\" on Windows, which ignores letter case", problem.Detail);
  }
  return {};
}

}  // namespace

// The callback runs during parsing and writes through the reference, so `policy` must outlive the
// parse. Without the flag it keeps the value the caller gave it.
CLI::Option* AddUnsafeNamesOption(CLI::App& command, WindowsUnsafeNames& policy) {
  return command.add_flag_callback(
      "--allow-windows-unsafe", [&policy] { policy = WindowsUnsafeNames::Allow; },
      "Write names that Windows cannot hold (device names such as CON or aux.txt, a trailing dot or space, "
      "< > : \" | ? *, names that differ only in letter case), for a store that never reaches Windows");
}

std::optional<std::string> UnsafeNamesReport(const std::exception& error, std::size_t shown) {
  // The cast goes by dynamic type, so a caller can pass whatever exception it caught and treat an
  // empty result as "not this kind".
  const auto* unsafe = dynamic_cast<const UnsafeNamesError*>(&error);
  if (!unsafe) return std::nullopt;
  const std::vector<WindowsNameProblem>& problems = unsafe->Problems();
  std::string text =
      fmt::format("refused: {} {} that Windows cannot hold; no Windows player could install this content:\n",
                  problems.size(), problems.size() == 1 ? "name" : "names");
  for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
    text += fmt::format("  {}: {}\n", problems[i].Path, Reason(problems[i]));
  }
  // The comparison also keeps the unsigned subtraction from wrapping: 25 problems with `shown` 20
  // give 20 lines and "5 more", while 3 problems give no such line.
  if (problems.size() > shown) text += fmt::format("  ... and {} more\n", problems.size() - shown);
  text += "hint: rename these files, or pass --allow-windows-unsafe if this store never reaches Windows";
  return text;
}

}  // namespace vellmar::store
