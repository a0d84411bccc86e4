// Renders the UI primitives into one PNG: vellmar-gallery <out.png>
#include <QApplication>
#include <cstdio>

#include "gallery.h"
#include "ui/launcher_app.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vellmar-gallery <out.png>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vellmar::LauncherApp app(argc, argv);
  app.Initialize();
  vellmar::LauncherApp::SetUpFonts();
  if (!vellmar::RenderGallery().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
