/*
 * Builds the UI application without a display and checks fonts, theme and message filter in the
 * order they come up: fonts right after BuildUiApp, the rest after Initialize.
 */
#include "ui/launcher_app.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStyle>

#include "program.h"

namespace vellmar {
namespace {

// One application object per process: the whole start of the UI is checked in one test.
TEST(LauncherAppTest, StartsWithTheDarkFusionThemeAndTheEmbeddedFont) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<LauncherApp> app = Program::BuildUiApp();
  ASSERT_NE(app, nullptr);

  EXPECT_TRUE(QFontDatabase::families().contains("Georama"));
  EXPECT_EQ(QApplication::font().families(),
            QStringList({"Georama", "Segoe UI", "Leelawadee UI", "Tahoma", "Noto Sans Thai", "Noto Sans"}));

  app->Initialize();
  EXPECT_EQ(QApplication::style()->name(), "fusion");
  // Lightness runs from 0 to 255, so these bounds require a dark window with light text without
  // fixing exact colours.
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);
  EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);

  // Capturing starts after Initialize, so only these two messages count: debug output is dropped,
  // warnings still reach standard error.
  testing::internal::CaptureStderr();
  qDebug("toolkit chatter");
  qWarning("toolkit warning");
  std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace.find("toolkit chatter"), std::string::npos);
  EXPECT_NE(trace.find("toolkit warning"), std::string::npos);
}

}  // namespace
}  // namespace vellmar
