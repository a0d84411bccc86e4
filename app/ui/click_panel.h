#pragma once

#include <QColor>
#include <optional>

#include "ui/border_box.h"

namespace vellmar {

/// A bordered box that acts as a button: a normal and a hover look, a hand cursor, and `Pressed` on a
/// left-button release inside the panel unless it is disabled.
class ClickPanel : public BorderBox {
  Q_OBJECT

 public:
  /// Takes the background and border of both boxes and the corner radius, border thickness and
  /// padding of `normal`; the boxes themselves are not kept.
  ClickPanel(const BorderBox& normal, const BorderBox& hover, QWidget* parent = nullptr);

  bool Hovered() const { return m_hovered; }
  bool Disabled() const { return m_disabled; }
  /// A disabled panel shows the normal look, has the arrow cursor and raises no `Pressed`.
  void SetDisabled(bool disabled);

  /// True when a release at `position` (relative to the panel) with `button` presses a panel of `size`.
  static bool IsPress(Qt::MouseButton button, QPointF position, QSizeF size, bool disabled);

 signals:
  void Pressed();
  /// Raised on every look change with whether the hover look is shown.
  void HoverChanged(bool hovered);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Apply();

  std::optional<QColor> m_normalBackground, m_normalBorder, m_hoverBackground, m_hoverBorder;
  bool m_hovered = false;
  bool m_disabled = false;
};

}  // namespace vellmar
