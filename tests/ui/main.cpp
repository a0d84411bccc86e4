// The UI tests need one application object; they draw on the offscreen platform.
#include <gtest/gtest.h>

#include "ui/launcher_app.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  vellmar::LauncherApp app(argc, argv);
  app.Initialize();
  vellmar::LauncherApp::SetUpFonts();
  return RUN_ALL_TESTS();
}
