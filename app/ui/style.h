#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <optional>
#include <string>

#include "ui/border_box.h"
#include "ui/text_block.h"
#include "ui/vector_image_view.h"

namespace vellmar {

/// The launcher's palette, font and the factories of its basic elements.
class Style {
 public:
  static inline const QColor Background{0x0b, 0x00, 0x00};
  static inline const QColor Text{0xe0, 0xe0, 0xe0};
  static inline const QColor Muted{255, 255, 255, 153};
  static inline const QColor Scrim{0, 0, 0, 179};
  static inline const QColor RedVeil{0xe7, 0x00, 0x00, 76};
  static inline const QColor Error{0xe5, 0x39, 0x35};
  static inline const QColor Accent{0xff, 0xb3, 0x00};
  static inline const QColor Soft{0xff, 0x8a, 0x80};
  static inline const QColor White{255, 255, 255, 255};
  static inline const QColor Clear{255, 255, 255, 0};

  /// The embedded font family every text uses.
  static inline const QString FontFamily = QStringLiteral("Georama");
  /// `FontFamily` followed by the families used for characters it lacks, in order.
  static QStringList FontFamilies();
  /// The text font at `size` device-independent pixels and numeric `weight` (400, 600, 700, 800).
  static QFont Font(double size, int weight);

  /// A text block in `Font`, vertically centred, that lets the pointer through.
  static TextBlock* Label(const QString& text, double size, const QColor& colour, int weight = 400,
                          TextTrim trim = TextTrim::None);
  /// A box with a solid background and uniform corner radius; a border only when `border` is given.
  static BorderBox* Box(const QColor& colour, double radius = 0, std::optional<QColor> border = std::nullopt,
                        double thickness = 1);
  /// The icon "icons/" + name + ".svg", size x size, scaled uniformly, tinted when `tint` is given.
  static VectorImageView* Icon(const std::string& name, double size, std::optional<QColor> tint = std::nullopt);
  /// The flag "flags/" + code + ".svg", 20 x 14 design units at `zoom`, stretched, in its own colours.
  static VectorImageView* Flag(const std::string& code, double zoom = 1);
  /// "#rrggbb" with `alpha`.
  static QColor Hex(const std::string& hex, int alpha = 255);
  static QColor WhiteAlpha(int alpha) { return QColor(255, 255, 255, alpha); }
  /// The embedded bitmap ":/Assets/" + name.
  static QPixmap Bitmap(const QString& name);
  /// The path of the embedded asset `name`, for readers that decode it themselves.
  static QString AssetPath(const QString& name);
  /// A row or column of children `spacing` apart, with no margins.
  static QWidget* HBox(int spacing);
  static QWidget* VBox(int spacing);
  /// One black shadow, offset 0, blur `blur`, alpha round(opacity x 255).
  static BoxShadow Shadow(double blur, double opacity);
};

}  // namespace vellmar
