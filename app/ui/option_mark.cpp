/*
 * Paints one mark from three values fixed at construction: shape, on and dimmed. The widget takes
 * its zoomed pixel size once, and painting works in unzoomed units that are scaled to that size,
 * so the coordinates hold at any zoom. No setter changes a mark; a new state needs a new widget.
 */
#include "ui/option_mark.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/options_look.h"
#include "ui/style.h"

namespace vellmar {

namespace {

double SideOf(OptionMark::Shape shape) { return shape == OptionMark::Shape::Square ? 18 : 14; }

}  // namespace

OptionMark::OptionMark(const OptionsLook& look, Shape shape, bool on, bool dim) : m_shape(shape), m_on(on), m_dim(dim) {
  int side = look(SideOf(shape));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OptionMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn in units on an 18 or 14 unit square, scaled to the zoomed size.
  double side = SideOf(m_shape);
  // At zoom 1.5 the square is 27 pixels wide, so the scale is 27 / 18 = 1.5.
  painter.scale(width() / side, height() / side);
  QRectF box(0.5, 0.5, side - 1, side - 1);
  double radius = m_shape == Shape::Square ? 4 : box.width() / 2;
  if (m_on && m_shape == Shape::Square) {
    PaintTick(painter, box, radius);
    return;
  }
  QColor accent = m_dim ? OptionsLook::ChosenDimBorder : OptionsLook::ChosenBorder;
  painter.setPen(QPen(m_on ? accent : QColor(255, 255, 255, m_dim ? 40 : 90), 1.5));
  painter.setBrush(QColor(255, 255, 255, 10));
  // The outline is centred on the rectangle's edge and reaches 0.75 outwards. On the square, the
  // edge at 1 puts it at 0.25, so nothing is clipped.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (!m_on) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawEllipse(box.center(), 3.5, 3.5);
}

void OptionMark::PaintTick(QPainter& painter, const QRectF& box, double radius) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_dim ? OptionsLook::ChosenDim : OptionsLook::Brand);
  painter.drawRoundedRect(box, radius, radius);
  QPainterPath tick;
  tick.moveTo(4.5, 9.3);
  tick.lineTo(7.6, 12.4);
  tick.lineTo(13.5, 5.8);
  QColor colour = m_dim ? OptionsLook::DimText : Style::White;
  painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

}  // namespace vellmar
