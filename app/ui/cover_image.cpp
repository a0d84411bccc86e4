#include "cover_image.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vellmar {

CoverImage::CoverImage(QPixmap bitmap, QWidget* parent)
    : QWidget(parent), m_bitmap(std::move(bitmap)), m_sourceSize(m_bitmap.size()) {}

// Only the header is read here: the pixels wait for the first paint, when the drawn size is known.
CoverImage::CoverImage(const QString& path, QWidget* parent)
    : QWidget(parent), m_path(path), m_sourceSize(QImageReader(path).size()) {}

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

// A full-size decode of a large background costs several times one at the window's size, and the
// first frame waits for it. Shrinking windows keep the larger bitmap: a later growth then costs
// nothing, and a smaller one gains too little to pay for a decode.
void CoverImage::DecodeFor(const QSizeF& drawn) {
  if (m_path.isEmpty()) return;
  QSize wanted(static_cast<int>(std::ceil(drawn.width())), static_cast<int>(std::ceil(drawn.height())));
  wanted = wanted.boundedTo(m_sourceSize);
  if (!m_bitmap.isNull() && m_bitmap.width() >= wanted.width() && m_bitmap.height() >= wanted.height()) return;
  QImageReader reader(m_path);
  if (wanted != m_sourceSize) reader.setScaledSize(wanted);
  QImage image = reader.read();
  if (!image.isNull()) m_bitmap = QPixmap::fromImage(std::move(image));
}

void CoverImage::paintEvent(QPaintEvent*) {
  if (m_sourceSize.isEmpty() || width() <= 0 || height() <= 0) return;
  // The source's own size fixes the place, so that a bitmap decoded at a rounded size lands the same.
  QRectF target = CoverRect(width(), height(), m_sourceSize.width(), m_sourceSize.height(), m_top);
  DecodeFor(target.size() * devicePixelRatioF());
  if (m_bitmap.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  painter.drawPixmap(target, m_bitmap, QRectF(m_bitmap.rect()));
}

}  // namespace vellmar
