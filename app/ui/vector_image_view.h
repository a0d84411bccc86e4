#pragma once

#include <QWidget>

#include "ui/vector_image.h"

namespace vellmar {

/// An image element showing a vector drawing fitted to its own size; it lets the pointer through.
class VectorImageView : public QWidget {
 public:
  VectorImageView(VectorImage image, ImageStretch stretch, QWidget* parent = nullptr);

  void SetImage(VectorImage image);
  /// 0 (invisible) to 1 (opaque).
  void SetOpacity(double opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VectorImage m_image;
  ImageStretch m_stretch;
  double m_opacity = 1.0;
};

}  // namespace vellmar
