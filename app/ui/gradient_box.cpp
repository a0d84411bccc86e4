/*
 * Paints a rounded box with a three-colour linear gradient. The angle is converted to radians
 * once, at construction; each paint works out the gradient line for the current size and passes
 * the colours through Filter. Changing the filter only stores the values and requests a repaint.
 */
#include "gradient_box.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellmar {

GradientBox::GradientBox(QColor colour0, QColor colour1, QColor colour2, double mid, double angle, double radius,
                         QWidget* parent)
    : QWidget(parent),
      m_colour0(colour0),
      m_colour1(colour1),
      m_colour2(colour2),
      m_mid(mid),
      m_angle(angle * std::numbers::pi / 180.0),
      m_radius(radius) {
  // Pointer events go to whatever lies beneath the box.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientBox::SetFilter(double desaturate, double brightness) {
  if (desaturate == m_desaturate && brightness == m_brightness) return;
  m_desaturate = desaturate;
  m_brightness = brightness;
  update();
}

// Moves each channel towards the colour's grey, then scales it. With grey 100, channel 200,
// desaturate 0.5 and brightness 1.1 the result is (200 - 50) * 1.1 = 165. Alpha is kept.
QColor GradientBox::Filter(const QColor& colour, double desaturate, double brightness) {
  // The weights add up to 1, so a grey colour is its own grey and desaturation leaves it
  // unchanged.
  double grey = 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
  // nearbyint under the default rounding mode rounds halves to even (115.5 -> 116, 116.5 -> 116).
  auto channel = [&](int c) {
    double value = std::nearbyint(((grey - c) * desaturate + c) * brightness);
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
  };
  return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()), colour.alpha());
}

// Angle 0 points up and angles grow clockwise, with y growing downwards. For 200 x 100, angle 0
// runs from (100, 100) to (100, 0), and a quarter turn from (0, 50) to (200, 50).
std::pair<QPointF, QPointF> GradientBox::EndPoints(double w, double h, double angle) {
  double s = std::sin(angle), c = std::cos(angle);
  // The box's extent along the gradient direction, so that at a slant the end colours fall exactly
  // on the corners.
  double length = std::abs(w * s) + std::abs(h * c);
  QPointF start(w / 2 - length * s / 2, h / 2 + length * c / 2);
  QPointF end(w / 2 + length * s / 2, h / 2 - length * c / 2);
  return {start, end};
}

// A 200 x 30 box with radius 20 gets 15, which makes its short ends half circles.
double GradientBox::CornerRadius(double w, double h, double radius) { return std::min(radius, std::min(w, h) / 2); }

void GradientBox::paintEvent(QPaintEvent*) {
  double w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  auto [start, end] = EndPoints(w, h, m_angle);
  QLinearGradient gradient(start, end);
  gradient.setColorAt(0, Filter(m_colour0));
  gradient.setColorAt(m_mid, Filter(m_colour1));
  gradient.setColorAt(1, Filter(m_colour2));
  double radius = CornerRadius(w, h, m_radius);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, gradient);
}

}  // namespace vellmar
