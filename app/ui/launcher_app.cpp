/*
 * Gives the application its look and filters its diagnostics: the Fusion style with a dark
 * palette, the embedded font files, and a message handler placed in front of Qt's own. Style,
 * palette and font all act on the application object, so it has to be constructed before they are
 * set.
 */
#include "launcher_app.h"

#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

#include "ui/style.h"

namespace vellmar {

namespace {

constexpr const char* kFontFiles[] = {"Georama-Regular.ttf", "Georama-SemiBold.ttf", "Georama-Bold.ttf",
                                      "Georama-ExtraBold.ttf"};

// Qt's own handler is the platform's trace output: the standard error stream, or the debugger
// output on Windows when there is no console.
QtMessageHandler g_platformHandler = nullptr;

void ToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The message types are not numbered by severity (`QtInfoMsg` is 4, above `QtFatalMsg` at 3), so
  // the two low levels are named instead of compared.
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (g_platformHandler) g_platformHandler(type, context, message);
}

QPalette DarkPalette() {
  QPalette palette;
  const QColor window(0x1e, 0x1a, 0x1a), base(0x14, 0x10, 0x10), text = Style::Text;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, Style::Muted);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Style::Soft);
  palette.setColor(QPalette::Link, Style::Accent);
  palette.setColor(QPalette::Highlight, QColor(0xe7, 0x00, 0x00));
  palette.setColor(QPalette::HighlightedText, Style::White);
  // The calls above set all colour groups, so the disabled greys have to come after them.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x78, 0x78));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x78, 0x78));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x78, 0x78));
  return palette;
}

}  // namespace

LauncherApp::LauncherApp(int& argc, char** argv) : QApplication(argc, argv) {}

void LauncherApp::Initialize() {
  setStyle(QStyleFactory::create("Fusion"));
  setPalette(DarkPalette());
}

bool LauncherApp::SetUpFonts() {
  bool all = true;
  for (const char* file : kFontFiles) {
    // The registration stands left of `&&` so that it still runs for the remaining files after one
    // has failed.
    all = QFontDatabase::addApplicationFont(QString(":/Assets/Fonts/") + file) >= 0 && all;
  }
  QFont font = QApplication::font();
  font.setFamilies(Style::FontFamilies());
  QApplication::setFont(font);
  return all;
}

void LauncherApp::RouteToolkitMessages() {
  QtMessageHandler previous = qInstallMessageHandler(ToolkitMessage);
  // A second call gets `ToolkitMessage` back as the previous handler; storing it would make the
  // filter call itself without end.
  if (previous != ToolkitMessage) g_platformHandler = previous;
}

}  // namespace vellmar
