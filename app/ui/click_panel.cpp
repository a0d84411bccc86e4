/*
 * Turns a BorderBox into a button by keeping two sets of colours and a hovered and a disabled
 * flag. Pointer events and SetDisabled change the flags, and Apply then derives the look from
 * both.
 */
#include "click_panel.h"

#include <QMouseEvent>

namespace vellmar {

ClickPanel::ClickPanel(const BorderBox& normal, const BorderBox& hover, QWidget* parent)
    : BorderBox(parent),
      m_normalBackground(normal.Background()),
      m_normalBorder(normal.BorderBrush()),
      m_hoverBackground(hover.Background()),
      m_hoverBorder(hover.BorderBrush()) {
  SetCornerRadius(normal.CornerRadius());
  SetBorderThickness(normal.BorderThickness());
  SetPadding(normal.Padding());
  setCursor(Qt::PointingHandCursor);
  Apply();
}

// m_hovered is left alone, so a panel enabled again under the pointer shows its hover look at
// once.
void ClickPanel::SetDisabled(bool disabled) {
  m_disabled = disabled;
  setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  Apply();
}

// The edges count as inside: on a 100 x 40 panel a release at (100, 40) presses, one at (101, 10)
// does not.
bool ClickPanel::IsPress(Qt::MouseButton button, QPointF position, QSizeF size, bool disabled) {
  if (button != Qt::LeftButton || disabled) return false;
  return position.x() >= 0 && position.x() <= size.width() && position.y() >= 0 && position.y() <= size.height();
}

void ClickPanel::enterEvent(QEnterEvent*) {
  m_hovered = true;
  Apply();
}

void ClickPanel::leaveEvent(QEvent*) {
  m_hovered = false;
  Apply();
}

void ClickPanel::mousePressEvent(QMouseEvent* event) {
  // Accepting the press makes the panel receive the matching release, wherever it happens.
  event->accept();
}

void ClickPanel::mouseReleaseEvent(QMouseEvent* event) {
  // The panel also receives releases outside its area, since it accepted the press; dragging off
  // before letting go therefore cancels the click.
  if (!IsPress(event->button(), event->position(), size(), m_disabled)) {
    event->ignore();
    return;
  }
  event->accept();
  emit Pressed();
}

void ClickPanel::Apply() {
  bool hoverLook = m_hovered && !m_disabled;
  // A missing background is painted transparent; the panel still takes the pointer either way.
  SetBackground((hoverLook ? m_hoverBackground : m_normalBackground).value_or(QColor(255, 255, 255, 0)));
  SetBorderBrush(hoverLook ? m_hoverBorder : m_normalBorder);
  // Raised on each Apply, even if the look stayed the same. The constructor's call reaches no one,
  // as nothing can be connected yet.
  emit HoverChanged(hoverLook);
}

}  // namespace vellmar
