#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "session.h"
#include "ui/play_gate.h"

class QWidget;

namespace vellmar {

class LauncherView;

/// The window's automation hooks: screen captures ("--shots="), the scripted run of the options
/// overlay ("--options=") and the count of ticks before an automatic Play.
class LauncherHooks : public QObject {
 public:
  /// `present` brings the window up to date; it runs before every capture.
  LauncherHooks(Session& session, std::function<void()> present, QObject* parent = nullptr);

  void SetView(LauncherView* view) { m_view = view; }
  void SetWindow(QWidget* window);

  /// Captures the window as "launcher-" + process id + "-" + count + "-" + name + ".png" in the
  /// captures folder: at once with `force`, else 150 ms later and only when `name` differs from the
  /// last capture's.
  void Shot(const std::string& name, bool force);
  /// Runs the step of the scripted options run that is due at `now` seconds.
  void QaOptions(double now);
  /// Counts a tick of an automated run at `gate`; true on the eighth tick at which Play is available
  /// and the scripted options run, if any, has ended.
  bool AutoplayDue(const GateView& gate, bool launching);

 private:
  void CaptureNow(const std::string& file);

  Session& m_session;
  std::function<void()> m_present;
  LauncherView* m_view = nullptr;
  QPointer<QWidget> m_window;
  int m_shotCount = 0;
  std::string m_lastShot;
  int m_playTicks = 0;
  int m_qaStep = 0;
};

}  // namespace vellmar
