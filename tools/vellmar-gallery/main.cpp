// Renders the UI primitives into one PNG: vellmar-gallery <out.png>
// Renders the launcher's window in its widest texts, every language and three sizes:
// vellmar-gallery --window <folder>
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "gallery.h"
#include "ui/launcher_app.h"
#include "window_captures.h"

int main(int argc, char** argv) {
  bool window = argc == 3 && std::strcmp(argv[1], "--window") == 0;
  if (argc != 2 && !window) {
    std::fprintf(stderr, "usage: vellmar-gallery <out.png> | vellmar-gallery --window <folder>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vellmar::LauncherApp app(argc, argv);
  app.Initialize();
  vellmar::LauncherApp::SetUpFonts();
  if (window) {
    int written = vellmar::RenderWindowCaptures(std::filesystem::path(argv[2]));
    std::printf("%d pictures in %s\n", written, argv[2]);
    return written > 0 ? 0 : 1;
  }
  if (!vellmar::RenderGallery().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
