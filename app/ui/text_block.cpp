/*
 * Measures, breaks and paints the text of a label that may shrink, wrap or end in an ellipsis.
 * FitText does the fitting without touching a widget: it tries one line at falling sizes, then
 * breaks the text at the smallest one. Painting and the shown font and lines reach it through a
 * cache for the current content width, while the size hints call it directly for the width in
 * question. Plain clipping is left to QLabel.
 */
#include "text_block.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vellmar {

namespace {

QString WithoutTrailingSpace(QString line) {
  while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
  return line;
}

/// The lines of `text` broken at `width`: at word boundaries, inside a word only where the word alone
/// is wider than the line (long paths, Thai runs without a break opportunity).
QStringList Break(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, and the next line starts where this one
    // ended, so it must be set before the extent is read.
    line.setLineWidth(width);
    lines << WithoutTrailingSpace(text.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return lines;
}

/// The lines of a text made of parts joined by " · " (the status line's bytes, speed and time left;
/// the version footer), broken only between whole parts, the separator dropped at each break; none
/// when a part alone is wider than `width`.
std::optional<QStringList> BreakBetweenParts(const QString& text, const QFont& font, int width) {
  static const QString kSeparator = QStringLiteral(" · ");
  if (!text.contains(kSeparator)) return std::nullopt;
  QFontMetrics metrics(font);
  QStringList lines;
  for (const QString& part : text.split(kSeparator)) {
    // One part that is too wide gives up the whole split, and FitText falls back to breaking at
    // words.
    if (metrics.horizontalAdvance(part) > width) return std::nullopt;
    // Fills lines greedily: with parts 40, 50 and 30 wide, a separator of 10 and a width of 100,
    // the first two share a line at exactly 100 and the third starts a new one.
    if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + kSeparator + part) <= width) {
      lines.back() += kSeparator + part;
    } else {
      lines << part;
    }
  }
  return lines;
}

/// The height of one line of `text`, fallback fonts included (Thai marks reach higher than the
/// Latin face's ascent).
int LineHeight(const QString& text, const QFont& font) {
  // The space stands in for an empty text, so that an empty line still has a height.
  QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return std::max(QFontMetrics(font).height(), static_cast<int>(std::ceil(line.height())));
}

QFont Sized(QFont font, int pixelSize) {
  font.setPixelSize(std::max(1, pixelSize));
  return font;
}

}  // namespace

TextBlock::TextBlock(const QString& text, TextTrim trim, QWidget* parent) : QLabel(text, parent), m_trim(trim) {}

void TextBlock::SetFit(int minPixelSize, int maxLines) {
  m_trim = TextTrim::Fit;
  m_minPixelSize = minPixelSize;
  m_maxLines = std::max(1, maxLines);
  // FittedAt compares width, text and font but not these two limits, so a result cached under the
  // old ones has to be invalidated here.
  m_fittedWidth = -1;
  updateGeometry();
  update();
}

TextBlock::Fitted TextBlock::FitText(const QString& text, const QFont& font, int minPixelSize, int maxLines,
                                     int width) {
  int largest = std::max(font.pixelSize(), 1);
  // A minimum above the font's own size is lowered to it, so the loop tries at least one size. A
  // font set in points reports a pixel size of -1 and is tried at 1 only.
  int smallest = std::clamp(minPixelSize, 1, largest);
  for (int size = largest; size >= smallest; --size) {
    QFont sized = Sized(font, size);
    if (QFontMetrics(sized).horizontalAdvance(text) <= width) return {sized, {text}, LineHeight(text, sized)};
  }
  QFont smallestFont = Sized(font, smallest);
  std::optional<QStringList> parts = BreakBetweenParts(text, smallestFont, width);
  // Breaks between parts are used only if they stay within the line limit; otherwise the text is
  // broken again at words, which can fill the lines more tightly.
  QStringList lines = parts && parts->size() <= maxLines ? *parts : Break(text, smallestFont, std::max(width, 1));
  if (lines.size() > maxLines) {
    // Only an unforeseen text gets here: the tooltip still shows it whole.
    QStringList kept = lines.mid(0, maxLines - 1);
    QString rest = lines.mid(maxLines - 1).join(' ');
    kept << QFontMetrics(smallestFont).elidedText(rest, Qt::ElideRight, width);
    lines = kept;
  }
  int height = 0;
  for (const QString& line : lines) height += LineHeight(line, smallestFont);
  return {smallestFont, lines, height};
}

const TextBlock::Fitted& TextBlock::FittedAt(int width) const {
  if (width != m_fittedWidth || text() != m_fittedText || font() != m_fittedFont) {
    m_fitted = FitText(text(), font(), m_minPixelSize, m_maxLines, width);
    m_fittedWidth = width;
    m_fittedText = text();
    m_fittedFont = font();
  }
  return m_fitted;
}

QFont TextBlock::ShownFont() const { return m_trim == TextTrim::Fit ? FittedAt(contentsRect().width()).Font : font(); }

QStringList TextBlock::ShownLines() const {
  switch (m_trim) {
    case TextTrim::Fit: return FittedAt(contentsRect().width()).Lines;
    case TextTrim::Ellipsis: return {fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width())};
    case TextTrim::None: break;
  }
  return {text()};
}

QSize TextBlock::minimumSizeHint() const {
  // Without a width limit the text normally fits on one line at the full font size, so this height
  // is that of one line plus the margins.
  if (m_trim == TextTrim::Fit) return {0, heightForWidth(QWIDGETSIZE_MAX)};
  QSize hint = QLabel::minimumSizeHint();
  if (m_trim == TextTrim::Ellipsis) hint.setWidth(0);
  return hint;
}

QSize TextBlock::sizeHint() const {
  if (m_trim != TextTrim::Fit) return QLabel::sizeHint();
  QMargins margins = contentsMargins();
  int width = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
  return {width, heightForWidth(QWIDGETSIZE_MAX)};
}

bool TextBlock::hasHeightForWidth() const { return m_trim == TextTrim::Fit || QLabel::hasHeightForWidth(); }

int TextBlock::heightForWidth(int width) const {
  if (m_trim != TextTrim::Fit) return QLabel::heightForWidth(width);
  QMargins margins = contentsMargins();
  int inner = width >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : std::max(0, width - margins.left() - margins.right());
  // Bypasses FittedAt so that asking about another width does not replace the cached result for
  // the width being painted.
  Fitted fitted = FitText(text(), font(), m_minPixelSize, m_maxLines, inner);
  return fitted.Height + margins.top() + margins.bottom();
}

void TextBlock::paintEvent(QPaintEvent* event) {
  if (m_trim == TextTrim::None) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  if (m_trim == TextTrim::Fit) return PaintFitted(painter);
  painter.setFont(font());
  QRect area = contentsRect();
  painter.drawText(area, alignment(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

void TextBlock::PaintFitted(QPainter& painter) const {
  QRect area = contentsRect();
  const Fitted& fitted = FittedAt(area.width());
  painter.setFont(fitted.Font);
  Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
  // Centres the lines as one block whatever the label's vertical alignment: 30 pixels of text in
  // an area of 40 start 5 below its top.
  int y = area.top() + (area.height() - fitted.Height) / 2;
  for (const QString& line : fitted.Lines) {
    int height = LineHeight(line, fitted.Font);
    painter.drawText(QRect(area.left(), y, area.width(), height), horizontal | Qt::AlignVCenter, line);
    y += height;
  }
}

}  // namespace vellmar
