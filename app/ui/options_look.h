#pragma once

#include <QColor>
#include <QMargins>
#include <string>

namespace vellmar {

class ClickPanel;
class TextBlock;

/// The options card's palette and the makers of its elements at one zoom: every length and text
/// size is given in units and multiplied by the zoom, as the main view zooms its content.
class OptionsLook {
 public:
  static inline const QColor Card{0x17, 0x06, 0x06};
  static inline const QColor CardBorder{255, 255, 255, 30};
  static inline const QColor Brand{0xe7, 0x00, 0x00};
  static inline const QColor Field{255, 255, 255, 8};
  static inline const QColor FieldBorder{255, 255, 255, 22};
  static inline const QColor FieldHover{255, 255, 255, 20};
  static inline const QColor FieldHoverBorder{255, 255, 255, 56};
  static inline const QColor Chosen{0xe7, 0x00, 0x00, 56};
  static inline const QColor ChosenBorder{0xff, 0x45, 0x2e};
  static inline const QColor ChosenHover{0xe7, 0x00, 0x00, 84};
  static inline const QColor ChosenDim{0xe7, 0x00, 0x00, 24};
  static inline const QColor ChosenDimBorder{0xff, 0x45, 0x2e, 90};
  static inline const QColor DimText{255, 255, 255, 80};
  static inline const QColor ListBackground{0, 0, 0, 70};

  explicit OptionsLook(double zoom) : m_zoom(zoom) {}

  double Zoom() const { return m_zoom; }
  /// `units` in whole pixels.
  int operator()(double units) const;
  /// `units` in pixels, unrounded (text sizes, radii).
  double F(double units) const { return units * m_zoom; }
  QMargins M(double left, double top, double right, double bottom) const;
  /// A border one unit thick, never thinner than a pixel.
  int Hairline() const;

  /// A box with a row layout (spacing 10) that looks like `background`/`border` and like
  /// `hoverBackground`/`hoverBorder` under the pointer; `padding` is the space inside its border.
  ClickPanel* Panel(QColor background, QColor border, QColor hoverBackground, QColor hoverBorder, double radius,
                    QMargins padding) const;
  /// One segment of a row of exclusive choices, `height` units high with `sidePadding` units left and
  /// right of its centred label; a disabled one is dimmed and takes no presses.
  ClickPanel* Segment(const std::string& text, bool selected, bool enabled, double height, double sidePadding) const;
  /// A plain button: a quiet box with a label that lights up under the pointer.
  ClickPanel* PlainButton(const std::string& text, const char* name) const;
  /// The red save button: the Play button's gradient under a bold label, brighter under the pointer.
  ClickPanel* SaveButton(const std::string& text) const;
  TextBlock* Heading(const std::string& text) const;
  /// Muted text that wraps, at `size` units.
  TextBlock* Paragraph(const std::string& text, double size) const;

 private:
  double m_zoom;
};

}  // namespace vellmar
