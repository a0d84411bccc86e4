#pragma once

#include <QLabel>

namespace vellmar {

/// How a text block treats text wider than itself.
enum class TextTrim {
  None,      ///< the text is clipped
  Ellipsis,  ///< the text ends in "…" at a character boundary
};

/// A single-line text element that can end overflowing text in an ellipsis.
class TextBlock : public QLabel {
 public:
  TextBlock(const QString& text, TextTrim trim, QWidget* parent = nullptr);

  TextTrim Trim() const { return m_trim; }
  /// With an ellipsis the block may shrink below its text's width.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextTrim m_trim;
};

}  // namespace vellmar
