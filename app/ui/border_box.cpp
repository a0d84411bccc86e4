/*
 * Paints a rounded box as two separate shapes, the inner area and the ring around it, from
 * properties whose setters each request a repaint. The shadow is not part of the painting: it is a
 * graphics effect attached to the widget.
 */
#include "border_box.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vellmar {

BorderBox::BorderBox(QWidget* parent) : QWidget(parent) { setContentsMargins(0, 0, 0, 0); }

void BorderBox::SetBackground(std::optional<QColor> colour) {
  m_background = colour;
  update();
}

void BorderBox::SetBorderBrush(std::optional<QColor> colour) {
  m_borderBrush = colour;
  update();
}

void BorderBox::SetCornerRadius(double radius) {
  m_cornerRadius = radius;
  update();
}

void BorderBox::SetBorderThickness(double thickness) {
  m_borderThickness = thickness;
  update();
}

void BorderBox::SetShadow(std::optional<BoxShadow> shadow) {
  if (!shadow) {
    setGraphicsEffect(nullptr);
    return;
  }
  // The widget owns the effect, and installing a new one deletes the one before.
  auto* effect = new QGraphicsDropShadowEffect(this);
  effect->setOffset(0, 0);
  effect->setBlurRadius(shadow->Blur);
  effect->setColor(QColor(0, 0, 0, shadow->Alpha));
  setGraphicsEffect(effect);
}

void BorderBox::paintEvent(QPaintEvent*) {
  QRectF outer(0, 0, width(), height());
  if (outer.isEmpty()) return;
  // Limits the radius to half the shorter side: a 40 x 20 box with radius 16 gets 10.
  double radius = std::min(m_cornerRadius, std::min(outer.width(), outer.height()) / 2);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outerPath;
  outerPath.addRoundedRect(outer, radius, radius);
  // Without a brush the border counts as 0 thick, so the background fills the whole outer shape.
  double thickness = m_borderBrush ? m_borderThickness : 0;
  QRectF inner = outer.adjusted(thickness, thickness, -thickness, -thickness);
  // Keeps both curves concentric: radius 8 with a border of 2 gives 6 inside.
  double innerRadius = std::max(0.0, radius - thickness);
  QPainterPath innerPath;
  // When the border uses up the whole box the inner path stays empty, and the ring below covers
  // everything.
  if (!inner.isEmpty()) innerPath.addRoundedRect(inner, innerRadius, innerRadius);
  if (m_background) painter.fillPath(thickness > 0 ? innerPath : outerPath, *m_background);
  if (thickness > 0) painter.fillPath(outerPath.subtracted(innerPath), *m_borderBrush);
}

}  // namespace vellmar
