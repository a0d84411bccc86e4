/*
 * Paints a list of filled shapes into a rectangle by mapping their bounds onto it.
 */
#include "vector_image.h"

#include <QPainter>
#include <algorithm>

namespace vellmar {

void VectorImage::Draw(QPainter& painter, const QRectF& target, ImageStretch stretch) const {
  if (Bounds.width() <= 0 || Bounds.height() <= 0 || target.isEmpty()) return;
  double sx = target.width() / Bounds.width();
  double sy = target.height() / Bounds.height();
  QPointF origin = target.topLeft();
  if (stretch == ImageStretch::Uniform) {
    sx = sy = std::min(sx, sy);
    // Bounds of 50 by 50 in a target of 200 by 100 give factors 4 and 2; 2 is used, and the 100
    // spare pixels of width become a shift of 50.
    origin += QPointF((target.width() - Bounds.width() * sx) / 2, (target.height() - Bounds.height() * sy) / 2);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin);
  painter.scale(sx, sy);
  painter.translate(-Bounds.topLeft());
  painter.setPen(Qt::NoPen);
  for (const FilledShape& shape : Shapes) {
    if (shape.Fill.alpha() == 0) continue;
    painter.fillPath(shape.Geometry, shape.Fill);
  }
  painter.restore();
}

}  // namespace vellmar
