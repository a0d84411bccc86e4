#pragma once

#include <QLabel>
#include <QStringList>

namespace vellmar {

/// How a text block treats text wider than itself.
enum class TextTrim {
  None,      ///< the text is clipped
  Ellipsis,  ///< the text ends in "…" at a character boundary
  Fit,       ///< the font shrinks down to a minimum size, then the text wraps (see `SetFit`)
};

/// A text element that can end overflowing text in an ellipsis, or shrink and wrap it so that it
/// shows whole.
class TextBlock : public QLabel {
 public:
  TextBlock(const QString& text, TextTrim trim, QWidget* parent = nullptr);

  TextTrim Trim() const { return m_trim; }
  /// Switches to `TextTrim::Fit`: the block's font is the largest size used; a text wider than the
  /// block is drawn in the largest pixel size down to `minPixelSize` at which it fits on one line,
  /// else at `minPixelSize` wrapped onto at most `maxLines` lines (between whole " · "-joined parts
  /// when they allow it, the separator dropped at the break; else at words, inside a word only when
  /// one is wider than the block), the last one ending in "…" only if even those are too few.
  void SetFit(int minPixelSize, int maxLines);

  /// How a text is drawn in a given width under `TextTrim::Fit`.
  struct Fitted {
    QFont Font;
    QStringList Lines;
    int Height = 0;
  };
  /// `text` fitted into `width` pixels from `font` down to `minPixelSize`, on at most `maxLines` lines.
  static Fitted FitText(const QString& text, const QFont& font, int minPixelSize, int maxLines, int width);

  /// The font the text is drawn in at the block's current width.
  QFont ShownFont() const;
  /// The lines drawn at the block's current width: the text itself when nothing was trimmed.
  QStringList ShownLines() const;

  /// With an ellipsis or fitting, the block may shrink below its text's width.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Fitted& FittedAt(int width) const;
  void PaintFitted(QPainter& painter) const;

  TextTrim m_trim;
  int m_minPixelSize = 0;
  int m_maxLines = 1;
  mutable Fitted m_fitted;
  mutable QString m_fittedText;
  mutable QFont m_fittedFont;
  mutable int m_fittedWidth = -1;
};

}  // namespace vellmar
