#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar {

class LauncherApp;

/// The process entry of the launcher.
class Program {
 public:
  /// Runs the launcher with the command-line arguments (without the program path); returns the
  /// process exit code.
  static int Main(std::vector<std::string> args);

  /// The UI application, given the program name only (the arguments are read by Session::Create,
  /// never by the toolkit): toolkit diagnostics of warning level and up
  /// routed to the trace output, the embedded Georama font with its fallbacks as default font. The
  /// dark theme is selected by `LauncherApp::Initialize`.
  static std::unique_ptr<LauncherApp> BuildUiApp();

  /// The program's version text without build metadata (anything from the first "+" on);
  /// "0.0.0" when the build carries none.
  static std::string InformationalVersion();
  /// InformationalVersion of a given raw version text.
  static std::string InformationalVersion(std::string_view raw);
};

}  // namespace vellmar
