#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <utility>

namespace vellmar {

/// A rounded box filled with a three-stop linear gradient that can be greyed (`Desaturate`) and
/// dimmed (`Brightness`). It draws only and lets the pointer through.
class GradientBox : public QWidget {
 public:
  /// `angle` is in degrees: 0 runs from bottom to top, 90 from left to right.
  GradientBox(QColor colour0, QColor colour1, QColor colour2, double mid, double angle, double radius,
              QWidget* parent = nullptr);

  double Mid() const { return m_mid; }
  /// The direction in radians.
  double Angle() const { return m_angle; }
  double Radius() const { return m_radius; }
  double Desaturate() const { return m_desaturate; }
  double Brightness() const { return m_brightness; }

  /// Stores a new filter and redraws; nothing happens when both values are unchanged.
  void SetFilter(double desaturate, double brightness);

  /// `colour` moved toward its grey by `Desaturate`, then scaled by `Brightness`.
  QColor Filter(const QColor& colour) const { return Filter(colour, m_desaturate, m_brightness); }

  /// Each of R, G, B becomes round(((grey - c) * desaturate + c) * brightness) clamped to 0..255, with
  /// grey = 0.299 R + 0.587 G + 0.114 B and halves rounded to even; alpha is kept.
  static QColor Filter(const QColor& colour, double desaturate, double brightness);

  /// Start and end of the gradient line in a w x h box for `angle` in radians.
  static std::pair<QPointF, QPointF> EndPoints(double w, double h, double angle);

  /// The corner radius actually drawn: `radius` limited to half the shorter side.
  static double CornerRadius(double w, double h, double radius);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_colour0, m_colour1, m_colour2;
  double m_mid;
  double m_angle;
  double m_radius;
  double m_desaturate = 0;
  double m_brightness = 1.0;
};

}  // namespace vellmar
