/*
 * Automates the launcher window for test runs: it saves numbered PNG captures, walks through the
 * options page by script and decides when Play is pressed without a player. The controller calls
 * in on each tick, and step counters kept here carry the progress between calls. When the session
 * has an options script, Play waits until its last step is done.
 */
#include "ui/launcher_hooks.h"

#include <fmt/format.h>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "base/paths.h"
#include "base/text.h"
#include "platform/system_info.h"
#include "ui/launcher_view.h"
#include "ui/options_view.h"

namespace vellmar {

namespace {

constexpr int kQaSteps = 5;
constexpr int kAutoplayTick = 7;

}  // namespace

LauncherHooks::LauncherHooks(Session& session, std::function<void()> present, QObject* parent)
    : QObject(parent), m_session(session), m_present(std::move(present)) {}

void LauncherHooks::SetWindow(QWidget* window) { m_window = window; }

void LauncherHooks::Shot(const std::string& name, bool force) {
  if (!m_session.ShotsDir || !m_window) return;
  // The tick asks again each time, so an unforced shot is skipped while its name stays the same.
  if (!force && name == m_lastShot) return;
  m_lastShot = name;
  ++m_shotCount;
  std::string file = fmt::format("launcher-{}-{:02}-{}.png", platform::ProcessId(), m_shotCount, name);
  if (force) {
    CaptureNow(file);
  } else {
    QTimer::singleShot(150, this, [this, file] { CaptureNow(file); });
  }
}

void LauncherHooks::CaptureNow(const std::string& file) {
  if (!m_window) return;
  // `grab` copies the widgets, so the current record is rendered first.
  if (m_present) m_present();
  std::filesystem::path path = PathFromUtf8(*m_session.ShotsDir) / PathFromUtf8(file);
  QPixmap picture = m_window->grab();
  if (picture.save(QString::fromStdString(PathToUtf8(path)), "PNG")) {
    m_session.Log->Write("[launcher] captura " + PathToUtf8(path));
  } else {
    m_session.Log->Write("[launcher] captura falhou: não foi possível gravar " + PathToUtf8(path));
  }
}

void LauncherHooks::QaOptions(double now) {
  // Step n is due at 2.5 + 0.6 n seconds, from 2.5 to 4.9, with at most one step per call.
  if (!m_session.Options || !m_view || m_qaStep >= kQaSteps || now < 2.5 + 0.6 * m_qaStep) return;
  std::string script = *m_session.Options;
  std::size_t colon = script.find(':');
  // Without a colon the whole script is the mode and no size is set. An unreadable mode counts as
  // 0, and 7 becomes 2.
  int mode = std::clamp(ParseInt32(script.substr(0, colon)).value_or(0), 0, 2);
  std::optional<Size2> size = colon == std::string::npos ? std::nullopt : Size2::Parse(script.substr(colon + 1));
  OptionsView& options = m_view->Options();
  switch (m_qaStep) {
    case 0:
      m_view->PressSettings();
      Shot("options-open", false);
      break;
    case 1:
      options.SetFullscreen(false);
      options.SetSize(size);
      Shot("options-size", false);
      break;
    case 2:
      options.SetFullscreen(mode != 0);
      if (mode != 0) options.SetFullscreenMode(mode == 2 ? 2 : 1);
      Shot("options-mode", false);
      break;
    case 3:
      options.Save();
      Shot("options-saved", false);
      break;
    case 4: {
      std::optional<Size2> stored = m_session.Settings.Resolution();
      m_session.Log->Write("[launcher] QA opções: salvo modo=" + std::to_string(m_session.Settings.WindowMode()) +
                           " tamanho=" + (stored ? stored->ToString() : "default"));
      break;
    }
  }
  ++m_qaStep;
}

bool LauncherHooks::AutoplayDue(const GateView& gate, bool launching) {
  if (gate.Kind != GateKind::Play || launching || !(m_session.ExitOnPlay || m_session.Autoplay)) return false;
  if (m_session.Options && m_qaStep < kQaSteps) return false;
  // Counts only calls that get past the tests above; the eighth returns true, and later ones no
  // longer match.
  return m_playTicks++ == kAutoplayTick;
}

}  // namespace vellmar
