#pragma once

#include <optional>
#include <span>
#include <string>

namespace vellmar {

/// What the launcher's command line asks for. Matching is exact and case-sensitive, the first
/// matching rule consumes an argument, the later of two equal options wins, and arguments that
/// match no rule are ignored.
struct LaunchArguments {
  std::optional<std::string> ShotsDir;  ///< "--shots=<folder>": save window captures there
  std::optional<std::string> Options;   ///< "--options=<mode>:<size>": scripted options overlay
  bool Autoplay = false;                ///< "--autoplay": press Play once it is available
  bool ExitOnPlay = false;              ///< "--exit-on-play": close once Play is available
  std::optional<std::string> Language;  ///< "--lang=<code>": candidate language, unchecked
  std::optional<std::string> UserDir;   ///< "--userdir=<folder>": the modern client's user data
  double Width = 1280;                  ///< "--size=WxH" when Size2 accepts it
  double Height = 720;

  bool operator==(const LaunchArguments&) const = default;

  static LaunchArguments Parse(std::span<const std::string> args);
};

}  // namespace vellmar
