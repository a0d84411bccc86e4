#pragma once

#include <QApplication>

namespace vellmar {

/// The launcher's application object: the dark Fusion theme and the embedded Georama font with its
/// fallbacks as the default font.
class LauncherApp : public QApplication {
 public:
  /// `argc` and `argv` must outlive the application (the toolkit keeps them).
  LauncherApp(int& argc, char** argv);

  /// Selects the dark variant of the Fusion control theme.
  void Initialize();

  /// Registers the embedded Georama files and makes the family, with its fallbacks, the default font.
  /// Returns false when one of the embedded files could not be registered.
  static bool SetUpFonts();

  /// Sends the toolkit's own diagnostics of warning level and above to the platform's trace output
  /// (Qt's default handler) and drops the rest.
  static void RouteToolkitMessages();
};

}  // namespace vellmar
