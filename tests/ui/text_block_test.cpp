/*
 * Checks how TextBlock::FitText trades font size, line count and elision against a given width.
 * The widths are measured with QFontMetrics instead of being fixed pixel numbers, so the cases
 * follow whichever font the machine resolves. Each test derives a width from a piece of its text,
 * calls FitText with a minimum size and a line limit, and compares the returned lines.
 */
#include "ui/text_block.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/style.h"

namespace vellmar {
namespace {

int Width(const QString& text, const QFont& font) { return QFontMetrics(font).horizontalAdvance(text); }

void ExpectInside(const TextBlock::Fitted& fitted, int width) {
  for (const QString& line : fitted.Lines) {
    EXPECT_LE(Width(line, fitted.Font), width) << line.toStdString();
  }
}

TEST(TextBlockFitTest, ShrinksToTheMinimumThenWraps) {
  QFont font = Style::Font(22, 800);
  QString text = "Opening the game…";
  int natural = Width(text, font);
  int atMinimum = Width(text, Style::Font(16, 800));
  // The widths sit on both sides of each boundary: natural still gives size 22, one pixel less
  // gives 21, and atMinimum - 1 stays at 16 and takes the second line instead.
  struct Case {
    const char* name;
    int width, size;
    qsizetype lines;
  } cases[] = {
      {"room to spare", natural + 20, 22, 1},      {"just enough", natural, 22, 1},
      {"a pixel short", natural - 1, 21, 1},       {"the minimum just fits", atMinimum, 16, 1},
      {"below the minimum", atMinimum - 1, 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBlock::Fitted fitted = TextBlock::FitText(text, font, 16, 2, c.width);
    EXPECT_EQ(fitted.Font.pixelSize(), c.size);
    EXPECT_EQ(fitted.Font.weight(), font.weight());
    ASSERT_EQ(fitted.Lines.size(), c.lines);
    EXPECT_EQ(fitted.Lines.join(' '), text) << "wrapped at the space, nothing left out";
    EXPECT_GE(fitted.Height, c.lines * QFontMetrics(fitted.Font).height());
    ExpectInside(fitted, c.width);
  }
}

TEST(TextBlockFitTest, WrapsBetweenWholePartsWhenTheyAllow) {
  QFont font = Style::Font(12, 400);
  QString first = "100.0 MB of 300.0 MB · 2.5 MB/s";
  TextBlock::Fitted fitted =
      TextBlock::FitText(first + " · 1 min 20 s left", font, 11, 3, Width(first, Style::Font(11, 400)));
  EXPECT_EQ(fitted.Lines, (QStringList{first, "1 min 20 s left"}));
  EXPECT_EQ(fitted.Font.pixelSize(), 11);
}

TEST(TextBlockFitTest, BreaksInsideAWordWiderThanTheLineAndElidesOnlyBeyondTheLastLine) {
  QFont font = Style::Font(14, 400);
  QString path = "C:\\Games\\VellmarOnline\\games\\modern\\VellmarOnline.exe";
  QString text = "Error: " + path;
  // The path has no spaces, so a third of its width at the minimum size forces breaks inside it.
  // Six lines hold the whole text, two do not.
  int width = Width(path, Style::Font(12, 400)) / 3;
  TextBlock::Fitted broken = TextBlock::FitText(text, font, 12, 6, width);
  EXPECT_GT(broken.Lines.size(), 2);
  EXPECT_EQ(broken.Lines.join("").remove(' '), QString(text).remove(' '));
  ExpectInside(broken, width);

  TextBlock::Fitted cut = TextBlock::FitText(text, font, 12, 2, width);
  ASSERT_EQ(cut.Lines.size(), 2);
  EXPECT_TRUE(cut.Lines.back().endsWith(QStringLiteral("…")));
  ExpectInside(cut, width);
}

}  // namespace
}  // namespace vellmar
