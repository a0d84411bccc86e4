/*
 * Shows a vector drawing over the widget's whole area, redrawn from its shapes at each paint, so
 * it follows any resize without a stored bitmap; the setters store a value and schedule a repaint.
 */
#include "vector_image_view.h"

#include <QPainter>

namespace vellmar {

VectorImageView::VectorImageView(VectorImage image, ImageStretch stretch, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_stretch(stretch) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VectorImageView::SetImage(VectorImage image) {
  m_image = std::move(image);
  update();
}

void VectorImageView::SetOpacity(double opacity) {
  m_opacity = opacity;
  update();
}

void VectorImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(m_opacity);
  m_image.Draw(painter, QRectF(0, 0, width(), height()), m_stretch);
}

}  // namespace vellmar
