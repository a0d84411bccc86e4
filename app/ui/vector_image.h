#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <vector>

class QPainter;

namespace vellmar {

/// One geometry filled with one solid colour.
struct FilledShape {
  QPainterPath Geometry;
  QColor Fill;
};

/// How a picture is fitted into a target rectangle.
enum class ImageStretch {
  Uniform,  ///< scaled by the same factor on both axes, centred
  Fill,     ///< stretched to fill the whole rectangle
};

/// A resolution-independent drawing: filled shapes drawn in order, whose extent is `Bounds`.
struct VectorImage {
  QRectF Bounds;
  std::vector<FilledShape> Shapes;

  /// Draws the shapes with `Bounds` mapped onto `target` (antialiased, no outlines).
  void Draw(QPainter& painter, const QRectF& target, ImageStretch stretch) const;
};

}  // namespace vellmar
