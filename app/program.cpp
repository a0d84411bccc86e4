#include "program.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "build_version.h"
#include "maintenance/uninstall_cleanup.h"
#include "platform/system_info.h"
#include "platform/user_culture.h"
#include "session.h"
#include "ui/launcher_app.h"
#include "ui/launcher_controller.h"
#include "ui/launcher_view.h"
#include "update/velopack_app.h"

namespace vellmar {

namespace {
// The toolkit keeps references to argc and argv for the application's lifetime. It gets the
// program name only: it would act on options of its own ("-platform", "-reverse") that the player's
// arguments may hold, and those are read by the launcher's own rules alone.
int g_uiArgc = 1;
char g_uiProgramName[] = "vellmar-launcher";
char* g_uiArgv[] = {g_uiProgramName, nullptr};
}  // namespace

int Program::Main(std::vector<std::string> args) {
  // Hook invocations of the installer and updater, and a downloaded update waiting to be applied,
  // end the process here, before any window or log line exists.
  VelopackApp::Build().OnBeforeUninstallFastCallback([](std::string_view) { UninstallCleanup::RunHook(); }).Run(args);
  NumberCulture::SetCurrent(platform::UserNumberCulture());
  std::unique_ptr<LauncherApp> app = BuildUiApp();
  app->Initialize();
  std::unique_ptr<Session> session = Session::Create(platform::ExecutableDir(), args);
  LauncherController controller(*session);
  LauncherView window(*session);
  controller.SetView(&window);
  window.setWindowIcon(QIcon(QStringLiteral(":/Assets/icon.ico")));
  window.setMinimumSize(1024, 640);
  window.resize(static_cast<int>(session->Width), static_cast<int>(session->Height));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  controller.Attach(&window);
  window.show();
  return app->exec();
}

std::unique_ptr<LauncherApp> Program::BuildUiApp() {
  LauncherApp::RouteToolkitMessages();
  auto app = std::make_unique<LauncherApp>(g_uiArgc, g_uiArgv);
  LauncherApp::SetUpFonts();
  return app;
}

std::string Program::InformationalVersion() { return InformationalVersion(VELLMAR_INFORMATIONAL_VERSION); }

std::string Program::InformationalVersion(std::string_view raw) {
  raw = raw.substr(0, raw.find('+'));
  return raw.empty() ? "0.0.0" : std::string(raw);
}

}  // namespace vellmar
