#pragma once

#include <QWidget>

namespace vellmar {

class OptionsLook;

/// The small square of a check box or the round mark of a list row in the options card, on or off,
/// dimmed while its choice is unavailable. It lets the pointer through to the row that holds it.
class OptionMark : public QWidget {
 public:
  enum class Shape { Square, Round };

  OptionMark(const OptionsLook& look, Shape shape, bool on, bool dim);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintTick(QPainter& painter, const QRectF& box, double radius) const;

  Shape m_shape;
  bool m_on;
  bool m_dim;
};

}  // namespace vellmar
