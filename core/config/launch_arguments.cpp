/*
 * Makes one pass over the arguments and overwrites the defaults of the result, reporting no error
 * for what it does not recognise.
 */
#include "config/launch_arguments.h"

#include <string_view>

#include "base/size2.h"

namespace vellmar {

namespace {

/// The text after `prefix` when `arg` starts with it.
std::optional<std::string> ValueOf(std::string_view arg, std::string_view prefix) {
  if (!arg.starts_with(prefix)) return std::nullopt;
  return std::string(arg.substr(prefix.size()));
}

}  // namespace

LaunchArguments LaunchArguments::Parse(std::span<const std::string> args) {
  LaunchArguments result;
  for (const std::string& arg : args) {
    // These tests ask whether the prefix matched, not whether text follows it: "--lang=" sets
    // Language to an empty string, which is not the same as leaving it unset.
    if (auto value = ValueOf(arg, "--shots=")) {
      result.ShotsDir = value;
    } else if (arg == "--autoplay") {
      result.Autoplay = true;
    } else if (arg == "--exit-on-play") {
      result.ExitOnPlay = true;
    } else if (auto options = ValueOf(arg, "--options=")) {
      result.Options = options;
    } else if (auto lang = ValueOf(arg, "--lang=")) {
      result.Language = lang;
    } else if (auto userDir = ValueOf(arg, "--userdir=")) {
      result.UserDir = userDir;
    } else if (auto size = ValueOf(arg, "--size=")) {
      // A size that Size2 refuses changes neither member, so an earlier accepted size or the
      // default of 1280 by 720 stays.
      if (auto parsed = Size2::Parse(*size)) {
        result.Width = parsed->W;
        result.Height = parsed->H;
      }
    }
  }
  return result;
}

}  // namespace vellmar
