/*
 * Checks the shared look of the interface: colours, the default font, the elements the Style
 * factories build, and how CoverImage scales and decodes its picture. Palette and factory tests
 * read properties directly, while the cover tests check the placing arithmetic, or render into an
 * image and look at pixels or the decoded size. A cover made from a file decodes only when it is
 * drawn, so its decoded size is empty until the first render. The last test saves a picture of the
 * gallery.
 */
#include "ui/style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <cstdlib>
#include <memory>

#include "gallery.h"
#include "ui/cover_image.h"

namespace vellmar {
namespace {

// name() leaves out the alpha, so the translucent colours are compared through rgba(), which puts
// alpha in the top byte: 0x99 is 153 of 255, or 60 percent.
TEST(StyleTest, PaletteValues) {
  EXPECT_EQ(Style::Background.name(), "#0b0000");
  EXPECT_EQ(Style::Text.name(), "#e0e0e0");
  EXPECT_EQ(Style::Muted.rgba(), 0x99FFFFFFu);
  EXPECT_EQ(Style::Scrim.rgba(), 0xB3000000u);
  EXPECT_EQ(Style::RedVeil.rgba(), 0x4CE70000u);
  EXPECT_EQ(Style::Error.name(), "#e53935");
  EXPECT_EQ(Style::Accent.name(), "#ffb300");
  EXPECT_EQ(Style::Soft.name(), "#ff8a80");
  EXPECT_EQ(Style::White.rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(Style::Clear.rgba(), 0x00FFFFFFu);
}

TEST(StyleTest, EmbeddedFontIsTheDefaultWithFallbacksInOrder) {
  QStringList styles = QFontDatabase::styles("Georama");
  for (const char* style : {"Regular", "SemiBold", "Bold", "ExtraBold"}) {
    EXPECT_TRUE(styles.contains(style)) << style << " in " << styles.join(", ").toStdString();
  }
  // The test sets no font itself, so the embedded one has to be registered and made the default
  // before the test runs. The order counts, as Qt tries the families from first to last.
  EXPECT_EQ(QApplication::font().families(),
            QStringList({"Georama", "Segoe UI", "Leelawadee UI", "Tahoma", "Noto Sans Thai", "Noto Sans"}));
}

TEST(StyleTest, FactoriesBuildTheElements) {
  std::unique_ptr<TextBlock> label(Style::Label("Jogar", 14, Style::Accent, 700, TextTrim::Ellipsis));
  EXPECT_EQ(label->font().families().first(), "Georama");
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_EQ(label->font().weight(), QFont::Bold);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), Style::Accent);
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A label that trims must be able to shrink below the width of its text, so it may not ask for a
  // minimum.
  EXPECT_EQ(label->minimumSizeHint().width(), 0);

  std::unique_ptr<BorderBox> plain(Style::Box(Style::Scrim, 6));
  EXPECT_EQ(plain->CornerRadius(), 6);
  EXPECT_FALSE(plain->BorderBrush().has_value());
  EXPECT_EQ(plain->BorderThickness(), 0);
  std::unique_ptr<BorderBox> framed(Style::Box(Style::Scrim, 6, Style::White, 2));
  EXPECT_EQ(framed->BorderBrush(), Style::White);
  EXPECT_EQ(framed->BorderThickness(), 2);

  std::unique_ptr<QWidget> icon(Style::Icon("play", 18, Style::White));
  EXPECT_EQ(icon->size(), QSize(18, 18));
  std::unique_ptr<QWidget> flag(Style::Flag("tha"));
  EXPECT_EQ(flag->size(), QSize(20, 14));
  EXPECT_FALSE(Style::Bitmap("background.jpg").isNull());
  EXPECT_GE(Style::Bitmap("background.jpg").width(), 1920);
  EXPECT_GE(Style::Bitmap("background.jpg").height(), 1080);
  EXPECT_TRUE(Style::Bitmap("vellmar-logo.png").hasAlphaChannel());
  EXPECT_FALSE(Style::Bitmap("icon.ico").isNull());

  EXPECT_EQ(Style::Shadow(12, 0.6), (BoxShadow{12, 153}));
  EXPECT_EQ(Style::Shadow(8, 0.3).Alpha, 76);  // 76.5 rounds to even
  framed->SetShadow(Style::Shadow(12, 0.6));
  auto* effect = dynamic_cast<QGraphicsDropShadowEffect*>(framed->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->color(), QColor(0, 0, 0, 153));
  EXPECT_EQ(effect->offset(), QPointF(0, 0));
}

// The larger of the two ratios is the scale, so the picture leaves no side short: 200x100 with a
// 400x100 bitmap takes max(0.5, 1) = 1 and starts at x = (200 - 400) / 2 = -100. Top only moves
// the result and does not alter its size.
TEST(CoverImageTest, CoversTheControlCentredWithItsTopAtTop) {
  struct Case {
    double w, h, bw, bh, top;
    QRectF expected;
  } cases[] = {
      {200, 100, 400, 100, 0, {-100, 0, 400, 100}},
      {200, 100, 100, 100, -10, {0, -10, 200, 200}},
      {300, 100, 100, 100, 5, {0, 5, 300, 300}},
      {1280, 720, 1920, 1080, 0, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bw << "x" << c.bh);
    EXPECT_EQ(CoverImage::CoverRect(c.w, c.h, c.bw, c.bh, c.top), c.expected);
  }
}

TEST(CoverImageTest, DrawsTheBitmapClippedToItself) {
  QPixmap bitmap(10, 10);
  bitmap.fill(Qt::green);
  CoverImage cover(bitmap);
  cover.resize(40, 20);
  cover.SetTop(4);
  QImage pixels(40, 20, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground keeps the widget's background out, so pixels the
  // cover does not paint stay transparent.
  cover.render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(pixels.pixelColor(20, 2).alpha(), 0);  // above Top
  EXPECT_EQ(pixels.pixelColor(0, 19), QColor(Qt::green));
  EXPECT_EQ(pixels.pixelColor(39, 5), QColor(Qt::green));
}

QImage RenderCover(CoverImage& cover, QSize size) {
  cover.resize(size);
  QImage pixels(size, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  cover.render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);
  return pixels;
}

TEST(CoverImageTest, DecodesAFileAtTheSizeItIsDrawnAndAgainOnlyWhenItGrows) {
  CoverImage cover(Style::AssetPath("background.jpg"));
  EXPECT_TRUE(cover.DecodedSize().isEmpty());
  struct Case {
    QSize control;
    QSize decoded;
  } steps[] = {
      // The asset is 2560 x 1440; the steps run in order on one control.
      {{1280, 720}, {1280, 720}},   {{640, 360}, {1280, 720}},    {{1000, 720}, {1280, 720}},
      {{1920, 1080}, {1920, 1080}}, {{4000, 2000}, {2560, 1440}},
  };
  // A smaller control keeps the larger decode: 640x360 still has 1280x720. 1000x720 needs a scale
  // of 0.5 because of its height, which is 1280x720 again, and 4000x2000 would need more than the
  // file holds, so it stops at 2560x1440.
  for (const Case& step : steps) {
    SCOPED_TRACE(testing::Message() << step.control.width() << "x" << step.control.height());
    RenderCover(cover, step.control);
    EXPECT_EQ(cover.DecodedSize(), step.decoded);
  }
}

TEST(CoverImageTest, AFileDecodedSmallerLooksLikeTheFullBitmapScaled) {
  CoverImage fromFile(Style::AssetPath("background.jpg"));
  CoverImage fromBitmap(Style::Bitmap("background.jpg"));
  fromFile.SetTop(40);
  fromBitmap.SetTop(40);
  QImage small = RenderCover(fromFile, {1280, 720});
  QImage full = RenderCover(fromBitmap, {1280, 720});
  ASSERT_EQ(fromFile.DecodedSize(), QSize(1280, 720));
  double difference = 0;
  int alphaChanged = 0;
  for (int y = 0; y < small.height(); ++y) {
    for (int x = 0; x < small.width(); ++x) {
      QColor a = small.pixelColor(x, y);
      QColor b = full.pixelColor(x, y);
      alphaChanged += a.alpha() != b.alpha();
      // Sums the gaps of three channels per pixel, hence the 3.0 in the divisor of the mean.
      difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  }
  EXPECT_EQ(alphaChanged, 0);
  // Two resamplings of one photograph differ by a few levels at most, on average.
  EXPECT_LT(difference / (3.0 * small.width() * small.height()), 3.0);
}

TEST(GalleryTest, RendersEveryPrimitiveIntoOnePicture) {
  QImage gallery = RenderGallery();
  ASSERT_FALSE(gallery.isNull());
  EXPECT_GE(gallery.width(), 800);
  EXPECT_GE(gallery.height(), 500);
  // Kept in the build folder for review.
  EXPECT_TRUE(gallery.save(VELLMAR_GALLERY_PNG));
}

}  // namespace
}  // namespace vellmar
