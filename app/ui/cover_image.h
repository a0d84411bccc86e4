#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace vellmar {

/// Draws a bitmap scaled to cover the whole control, centred horizontally, its top edge at `Top`.
class CoverImage : public QWidget {
 public:
  explicit CoverImage(QPixmap bitmap, QWidget* parent = nullptr);

  double Top() const { return m_top; }
  void SetTop(double top);

  /// Where a bw x bh bitmap lands in a w x h control: scaled by max(w / bw, h / bh), centred
  /// horizontally, top edge at `top`.
  static QRectF CoverRect(double w, double h, double bw, double bh, double top);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_bitmap;
  double m_top = 0;
};

}  // namespace vellmar
