#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <optional>

namespace vellmar {

/// A black shadow around a box: blur radius and alpha (offset 0, spread 0).
struct BoxShadow {
  double Blur = 0;
  int Alpha = 0;
  bool operator==(const BoxShadow&) const = default;
};

/// A box with an optional background, a uniform corner radius and an optional uniform border; its
/// padding is the layout's content margin. Children are laid out by the layout given to it.
class BorderBox : public QWidget {
 public:
  explicit BorderBox(QWidget* parent = nullptr);

  std::optional<QColor> Background() const { return m_background; }
  void SetBackground(std::optional<QColor> colour);
  std::optional<QColor> BorderBrush() const { return m_borderBrush; }
  void SetBorderBrush(std::optional<QColor> colour);
  double CornerRadius() const { return m_cornerRadius; }
  void SetCornerRadius(double radius);
  double BorderThickness() const { return m_borderThickness; }
  void SetBorderThickness(double thickness);
  QMargins Padding() const { return contentsMargins(); }
  void SetPadding(const QMargins& padding) { setContentsMargins(padding); }
  /// Draws a soft black shadow around the box; none removes it.
  void SetShadow(std::optional<BoxShadow> shadow);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> m_background;
  std::optional<QColor> m_borderBrush;
  double m_cornerRadius = 0;
  double m_borderThickness = 0;
};

}  // namespace vellmar
