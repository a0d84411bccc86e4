#include "cover_image.h"

#include <QPainter>
#include <algorithm>

namespace vellmar {

CoverImage::CoverImage(QPixmap bitmap, QWidget* parent) : QWidget(parent), m_bitmap(std::move(bitmap)) {}

void CoverImage::SetTop(double top) {
  if (top == m_top) return;
  m_top = top;
  update();
}

QRectF CoverImage::CoverRect(double w, double h, double bw, double bh, double top) {
  if (bw <= 0 || bh <= 0) return {};
  double s = std::max(w / bw, h / bh);
  return QRectF((w - bw * s) / 2, top, bw * s, bh * s);
}

void CoverImage::paintEvent(QPaintEvent*) {
  if (m_bitmap.isNull() || width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  painter.drawPixmap(CoverRect(width(), height(), m_bitmap.width(), m_bitmap.height(), m_top), m_bitmap,
                     QRectF(m_bitmap.rect()));
}

}  // namespace vellmar
