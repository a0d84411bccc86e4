#pragma once

#include <QPointer>
#include <optional>

#include "ui/screen_state.h"

class QWidget;

namespace vellmar {

class LauncherView;

/// Where the controller shows its screen record: the view that renders it, the window that holds
/// the view, and the record last rendered, so that only the parts that changed are rendered again.
class ScreenPresenter {
 public:
  /// The view to render into; the next `Present` renders everything.
  void SetView(LauncherView* view);
  void SetWindow(QWidget* window) { m_window = window; }
  /// None before SetView.
  LauncherView* View() const { return m_view; }

  /// Renders the parts of `screen` that differ from the record last rendered (all of it the first
  /// time); nothing without a view.
  void Present(const ScreenState& screen);
  /// The view was built again: the next `Present` renders everything.
  void Invalidate() { m_rendered.reset(); }
  /// Asks the window, if it still exists, to close.
  void CloseWindow();

 private:
  LauncherView* m_view = nullptr;
  QPointer<QWidget> m_window;
  std::optional<ScreenState> m_rendered;
};

}  // namespace vellmar
