/*
 * Checks the way from SVG text to pixels: Svg::Parse reads a document into filled shapes and a
 * view box, Load does so for an embedded asset and keeps the icon, Image turns an asset into a
 * drawable with an optional tint, and Draw fits that into a rectangle. Parsing is tested on text
 * written here, loading on embedded assets, some of them malformed, and drawing by reading single
 * pixels. Because loaded icons are shared, the cache tests compare addresses.
 */
#include "ui/svg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>

#include "base/error.h"
#include "base/parallel.h"

namespace vellmar {
namespace {

// The buffer only points at bytes, so both have to live until Parse has finished reading.
SvgIcon ParseText(const char* text) {
  QByteArray bytes(text);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return Svg::Parse(buffer);
}

std::vector<QColor> Fills(const SvgIcon& icon) {
  std::vector<QColor> fills;
  for (const FilledShape& shape : icon.Shapes) fills.push_back(shape.Fill);
  return fills;
}

// Gives the kind of the Error thrown by action. If nothing is thrown the test is already marked as
// failed, and the value returned only completes the function; exceptions of other types pass
// through.
ErrorKind ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.Kind();
  }
  ADD_FAILURE() << "no error";
  return ErrorKind::InvalidOperation;
}

TEST(SvgTest, ReadsColours) {
  struct Case {
    const char* text;
    QColor expected;
  } cases[] = {
      {"#fff", QColor(255, 255, 255)}, {"#dc143c", QColor(0xdc, 0x14, 0x3c)}, {"#80FF0000", QColor(255, 0, 0, 128)},
      {"red", QColor(255, 0, 0)},      {"white", QColor(255, 255, 255)},      {"transparent", QColor(0, 0, 0, 0)},
  };
  // Eight digits put alpha first, so #80FF0000 is red with alpha 128, and three digits are each
  // doubled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Svg::ParseColor(c.text).rgba(), c.expected.rgba());
  }
  for (const char* text : {"#ff", "#ggg", "#12345", "bogus", "", "rgb(1,2,3)"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { Svg::ParseColor(text); }), ErrorKind::Format);
  }
}

TEST(SvgTest, InheritsFillsFromGroups) {
  const QColor black(0, 0, 0), white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255);
  struct Case {
    const char* body;
    std::vector<QColor> fills;
  } cases[] = {
      {R"(<g fill="#fff"><rect/><rect/><rect/></g><rect/>)", {white, white, white, black}},
      {R"(<g fill="red"><g fill="blue"><rect/></g><rect/></g><rect/>)", {blue, red, black}},
      {R"(<g fill="red"/><rect/>)", {black}},
      {R"(<g fill="red"><rect fill="none"/><circle fill="blue"/><g><rect/></g></g>)", {red, blue, red}},
      {R"(<svg fill="red"><rect/></svg>)", {black}},
      {R"(<title>x</title><defs/><line/><rect fill="#fff"/>)", {white}},
  };
  // A fill ends with its group, even an empty self-closing one, whose red would otherwise reach
  // the next rect. Without any fill a shape is black, none gives no shape at all, and a fill on an
  // svg element is not passed on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\">") + c.body + "</svg>";
    EXPECT_EQ(Fills(ParseText(text.c_str())), c.fills);
  }
}

TEST(SvgTest, ReadsViewBoxes) {
  struct Case {
    const char* svg;
    QRectF expected;
  } cases[] = {
      {R"(<svg/>)", {0, 0, 24, 24}},
      {R"(<svg viewBox="0 0 64 48"/>)", {0, 0, 64, 48}},
      {R"(<svg viewBox=" 1, 2 ,,3.5   4e1 "/>)", {1, 2, 3.5, 40}},
      {R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
          <svg viewBox="0 0 60 40"/>)",
       {0, 0, 60, 40}},
  };
  // A missing viewBox gives 24 by 24. Commas and spaces may mix and repeat between the four
  // numbers, and 4e1 reads as 40.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    EXPECT_EQ(ParseText(c.svg).ViewBox, c.expected);
  }
  for (const char* svg : {R"(<svg viewBox="0 0 a 24"/>)", R"(<svg viewBox="0 0 24"/>)"}) {
    SCOPED_TRACE(svg);
    EXPECT_EQ(ErrorOf([&] { ParseText(svg); }), ErrorKind::Format);
  }
}

TEST(SvgTest, BuildsRectanglesCirclesAndPolygons) {
  SvgIcon icon = ParseText(R"(<svg viewBox="0 0 64 48">
      <rect width="64" height="48" fill="#dc143c"/><rect width="64" height="24" fill="#fff"/>
      <rect x=" 2 " y="junk" width="1e1" height="+3"/><circle cx="10" cy="20" r="5"/>
      <polygon points="32,6 56,24 32,42 8,24"/><polygon points="0 0,10 0 10 10 5"/></svg>)");
  ASSERT_EQ(icon.Shapes.size(), 6u);
  EXPECT_EQ(icon.Shapes[0].Geometry.boundingRect(), QRectF(0, 0, 64, 48));
  EXPECT_EQ(icon.Shapes[0].Fill, QColor(0xdc, 0x14, 0x3c));
  EXPECT_EQ(icon.Shapes[1].Geometry.boundingRect(), QRectF(0, 0, 64, 24));
  EXPECT_EQ(icon.Shapes[1].Fill, QColor(255, 255, 255));
  // Rect attributes are read leniently: spaces are trimmed, 1e1 is 10, +3 is 3, and the unreadable
  // y counts as 0. Polygon points are strict, as the last check of this test shows.
  EXPECT_EQ(icon.Shapes[2].Geometry.boundingRect(), QRectF(2, 0, 10, 3));
  EXPECT_EQ(icon.Shapes[3].Geometry.boundingRect(), QRectF(5, 15, 10, 10));

  QPolygonF diamond = icon.Shapes[4].Geometry.toFillPolygon();
  EXPECT_EQ(diamond.first(), diamond.last());  // closed
  EXPECT_EQ(QPolygonF(diamond.mid(0, 4)), QPolygonF({{32, 6}, {56, 24}, {32, 42}, {8, 24}}));
  EXPECT_TRUE(icon.Shapes[4].Geometry.contains(QPointF(32, 24)));
  // (10, 8) is inside the bounding box but outside the diamond, so this tells the two apart.
  EXPECT_FALSE(icon.Shapes[4].Geometry.contains(QPointF(10, 8)));
  EXPECT_EQ(icon.Shapes[5].Geometry.boundingRect(), QRectF(0, 0, 10, 10));  // the unpaired 5 is dropped

  EXPECT_EQ(ErrorOf([] { ParseText(R"(<svg><polygon points="1,1 x,2"/></svg>)"); }), ErrorKind::Format);
}

TEST(SvgTest, RejectsMalformedDocuments) {
  for (const char* text : {"<svg><path d=\"M1 1\"></svg>", "", "<svg><path d=\"M1 1 K\"/></svg>"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { ParseText(text); }), ErrorKind::Format);
  }
}

TEST(SvgTest, LoadFailsAndCachesNothingForBadAssets) {
  struct Case {
    const char* path;
    ErrorKind kind;
  } cases[] = {
      {"test/malformed.svg", ErrorKind::Format},  {"test/bad-viewbox.svg", ErrorKind::Format},
      {"test/bad-points.svg", ErrorKind::Format}, {"test/bad-path.svg", ErrorKind::Format},
      {"test/bad-colour.svg", ErrorKind::Format}, {"test/missing.svg", ErrorKind::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { Svg::Load(c.path); }), c.kind);
    EXPECT_FALSE(Svg::IsCached(c.path));
    // The second load must fail in the same way, which shows that the first left nothing behind to
    // be returned.
    EXPECT_EQ(ErrorOf([&] { Svg::Load(c.path); }), c.kind);
  }
}

TEST(SvgTest, EveryEmbeddedIconAndFlagLoadsAndIsCached) {
  QStringList found;
  QDirIterator it(":/Assets", {"*.svg"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString path = it.next().mid(QString(":/Assets/").size());
    if (path.startsWith("test/")) continue;
    found << path;
    SCOPED_TRACE(path.toStdString());
    std::shared_ptr<const SvgIcon> icon = Svg::Load(path.toStdString());
    EXPECT_FALSE(icon->Shapes.empty());
    EXPECT_GT(icon->ViewBox.width(), 0);
    // Same address, not just equal contents: the second load has to return the kept icon.
    EXPECT_EQ(Svg::Load(path.toStdString()).get(), icon.get());
  }
  // The loop above would pass on an empty folder, so the expected names are checked one by one.
  for (const char* name : {"home", "register", "ranking", "discord", "news", "gamepad", "play", "settings", "caret",
                           "chevron", "event", "close"}) {
    EXPECT_TRUE(found.contains(QString("icons/%1.svg").arg(name))) << name;
  }
  for (const char* code : {"por", "eng", "spn", "pol", "tha"}) {
    EXPECT_TRUE(found.contains(QString("flags/%1.svg").arg(code))) << code;
    QRectF box = Svg::Load(std::string("flags/") + code + ".svg")->ViewBox;
    double ratio = box.width() / box.height();
    EXPECT_TRUE(std::abs(ratio - 1.5) < 1e-9 || std::abs(ratio - 4.0 / 3.0) < 1e-9) << code;
  }
}

TEST(SvgTest, ConcurrentLoadsShareOneParsedIcon) {
  const std::vector<std::string> paths = {"icons/settings.svg", "flags/eng.svg", "icons/gamepad.svg"};
  std::vector<const SvgIcon*> seen(48);
  // 48 indexes over three paths make 16 loads of each icon. Each call writes only its own slot of
  // a vector sized beforehand, so the writes need no lock. The raw pointers are only compared.
  ParallelFor(seen.size(), 16, {},
              [&](std::size_t i, const std::stop_token&) { seen[i] = Svg::Load(paths[i % paths.size()]).get(); });
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], Svg::Load(paths[i % paths.size()]).get());
}

TEST(SvgTest, ImageStartsWithTheViewBoxAndAppliesTheTint) {
  const QColor tint(0xe5, 0x39, 0x35);
  VectorImage image = Svg::Image("test/white-square.svg", tint);
  EXPECT_EQ(image.Bounds, QRectF(0, 0, 24, 24));
  ASSERT_EQ(image.Shapes.size(), 2u);
  EXPECT_EQ(image.Shapes[0].Geometry.boundingRect(), QRectF(0, 0, 24, 24));
  // The clear first shape spans the whole view box, so the drawing keeps the size of the box
  // although the visible square is smaller.
  EXPECT_EQ(image.Shapes[0].Fill.alpha(), 0);
  EXPECT_EQ(image.Shapes[1].Fill, tint);
  // An earlier tint must not stay in the icon: the plain call gets white again.
  EXPECT_EQ(Svg::Image("test/white-square.svg").Shapes[1].Fill, QColor(255, 255, 255));
}

TEST(SvgTest, DrawsATintedIconIntoPixels) {
  const QColor tint(0xe5, 0x39, 0x35);
  QImage pixels(48, 48, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&pixels);
    Svg::Image("icons/play.svg", tint).Draw(painter, QRectF(0, 0, 48, 48), ImageStretch::Uniform);
  }
  EXPECT_EQ(pixels.pixelColor(22, 24), tint);  // inside the triangle
  EXPECT_EQ(pixels.pixelColor(4, 4).alpha(), 0);
  EXPECT_EQ(pixels.pixelColor(40, 24).alpha(), 0);  // right of the tip
}

TEST(SvgTest, StretchesFlagsAndCentresUniformImages) {
  QImage pixels(40, 14, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  {
    QPainter painter(&pixels);
    // Fill stretches the flag to both edges whatever its ratio, while Uniform makes the 24 by 24
    // image 14 by 14 and centres it from x = 23 to 37.
    Svg::Image("flags/pol.svg").Draw(painter, QRectF(0, 0, 20, 14), ImageStretch::Fill);
    Svg::Image("test/white-square.svg").Draw(painter, QRectF(20, 0, 20, 14), ImageStretch::Uniform);
  }
  EXPECT_EQ(pixels.pixelColor(1, 1), QColor(255, 255, 255));
  EXPECT_EQ(pixels.pixelColor(18, 12), QColor(0xdc, 0x14, 0x3c));
  // 24 units mapped to 14 pixels, centred: the square covers x 26.3..33.7.
  EXPECT_EQ(pixels.pixelColor(30, 7), QColor(255, 255, 255));
  // x = 24 lies within the image but left of the square, where only the clear shape is drawn.
  EXPECT_EQ(pixels.pixelColor(24, 7).alpha(), 0);
}

}  // namespace
}  // namespace vellmar
