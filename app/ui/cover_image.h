#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

namespace vellmar {

/// Draws a bitmap scaled to cover the whole control, centred horizontally, its top edge at `Top`.
class CoverImage : public QWidget {
 public:
  /// Draws `bitmap` as it is, scaled on every paint.
  explicit CoverImage(QPixmap bitmap, QWidget* parent = nullptr);
  /// Draws the image file `path`, decoded no larger than it is drawn (in device pixels): it is decoded
  /// on the first paint, and again only when the control grows beyond what was decoded. An unreadable
  /// file draws nothing.
  explicit CoverImage(const QString& path, QWidget* parent = nullptr);

  double Top() const { return m_top; }
  void SetTop(double top);

  /// The size of the bitmap in memory (empty before a file's first paint).
  QSize DecodedSize() const { return m_bitmap.size(); }

  /// Where a bw x bh bitmap lands in a w x h control: scaled by max(w / bw, h / bh), centred
  /// horizontally, top edge at `top`.
  static QRectF CoverRect(double w, double h, double bw, double bh, double top);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DecodeFor(const QSizeF& drawn);

  QPixmap m_bitmap;
  QString m_path;
  QSize m_sourceSize;
  double m_top = 0;
};

}  // namespace vellmar
