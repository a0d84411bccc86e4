/*
 * Adds an option that translates one of three link-handling names into the caller's enum value
 * while the command line is parsed.
 */
#include "symlinks_option.h"

#include <map>
#include <string>

namespace vellmar::store {

CLI::Option* AddSymlinksOption(CLI::App& command, SymlinkPolicy& policy) {
  static const std::map<std::string, SymlinkPolicy> kNames = {
      {"refuse", SymlinkPolicy::Refuse}, {"follow", SymlinkPolicy::Follow}, {"skip", SymlinkPolicy::Skip}};
  // `policy` is captured by reference and must outlive parsing. `IsMember` runs before the
  // callback, so `at` meets only known names. `default_str` only feeds the help text: without the
  // option, `policy` keeps the caller's initial value.
  return command
      .add_option_function<std::string>(
          "--symlinks", [&policy](const std::string& name) { policy = kNames.at(name); },
          "Symbolic links in the source: refuse (stop with an error), follow (read what they point to), "
          "skip (leave them out)")
      ->check(CLI::IsMember({"refuse", "follow", "skip"}))
      ->default_str("refuse");
}

}  // namespace vellmar::store
