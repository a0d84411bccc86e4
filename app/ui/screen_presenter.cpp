/*
 * Compares each new screen record with the one last rendered and passes the view the new record
 * together with the difference.
 */
#include "ui/screen_presenter.h"

#include <QWidget>

#include "ui/launcher_view.h"

namespace vellmar {

void ScreenPresenter::SetView(LauncherView* view) {
  m_view = view;
  m_rendered.reset();
}

void ScreenPresenter::Present(const ScreenState& screen) {
  if (!m_view) return;
  ScreenDiff diff = m_rendered ? ScreenState::Diff(*m_rendered, screen) : ScreenDiff::All();
  if (!diff.Any()) return;
  // Stored before Render, so a Present made during rendering compares with this record.
  m_rendered = screen;
  m_view->Render(screen, diff);
}

void ScreenPresenter::CloseWindow() {
  if (m_window) m_window->close();
}

}  // namespace vellmar
