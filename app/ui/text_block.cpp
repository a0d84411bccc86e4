#include "text_block.h"

#include <QPainter>

namespace vellmar {

TextBlock::TextBlock(const QString& text, TextTrim trim, QWidget* parent) : QLabel(text, parent), m_trim(trim) {}

QSize TextBlock::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  if (m_trim == TextTrim::Ellipsis) hint.setWidth(0);
  return hint;
}

void TextBlock::paintEvent(QPaintEvent* event) {
  if (m_trim == TextTrim::None) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  QRect area = contentsRect();
  painter.drawText(area, alignment(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace vellmar
