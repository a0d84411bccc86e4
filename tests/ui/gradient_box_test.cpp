/*
 * Checks a box painted with a three-colour gradient, first through its calculations and then
 * through rendered pixels. The static helpers for colour filtering, line placement and corner
 * radius are tested with plain numbers. The rendering tests then confirm that painting applies the
 * same rules, including a filter changed between two renders.
 */
#include "ui/gradient_box.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vellmar {
namespace {

// Desaturation blends towards a grey weighted 0.299 for red, then brightness scales the result:
// 0xe7 is 231, and 231 * 0.299 = 69.07 gives 69. Alpha passes through unchanged.
TEST(GradientBoxTest, FiltersColoursWithHalvesRoundedToEven) {
  struct Case {
    QColor colour;
    double desaturate, brightness;
    QColor expected;
  } cases[] = {
      {QColor(0xe7, 0, 0), 1, 1, QColor(69, 69, 69)},
      {QColor(0xe7, 0, 0), 0, 0.5, QColor(116, 0, 0)},  // 115.5 -> 116
      {QColor(233, 0, 0), 0, 0.5, QColor(116, 0, 0)},   // 116.5 -> 116
      {QColor(0xe7, 0, 0), 0, 1, QColor(0xe7, 0, 0)},
      {QColor(100, 0, 0), 0.5, 1, QColor(65, 15, 15)},  // grey 29.9
      {QColor(200, 10, 0), 0, 2, QColor(255, 20, 0)},   // clamped
      {QColor(10, 20, 30, 76), 0, 1, QColor(10, 20, 30, 76)},
      {QColor(255, 255, 255, 0), 1, 0, QColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour.name(QColor::HexArgb).toStdString() + " d" + std::to_string(c.desaturate) + " b" +
                 std::to_string(c.brightness));
    EXPECT_EQ(GradientBox::Filter(c.colour, c.desaturate, c.brightness).rgba(), c.expected.rgba());
  }
  GradientBox box(Qt::red, Qt::green, Qt::blue, 0.5, 90, 0);
  box.SetFilter(1, 1);
  // The member overload uses the values from SetFilter, so it must match the first case above.
  EXPECT_EQ(box.Filter(QColor(0xe7, 0, 0)), QColor(69, 69, 69));
}

TEST(GradientBoxTest, PlacesTheGradientLineByAngle) {
  struct Case {
    double w, h, degrees;
    QPointF start, end;
  } cases[] = {
      {100, 20, 0, {50, 20}, {50, 0}},     // bottom to top
      {100, 20, 90, {0, 10}, {100, 10}},   // left to right
      {100, 20, 180, {50, 0}, {50, 20}},   // top to bottom
      {100, 20, 270, {100, 10}, {0, 10}},  // right to left
      {100, 100, 45, {0, 100}, {100, 0}},  // corner to corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Degrees are turned into radians; 0 points up and the angle grows clockwise.
    auto [start, end] = GradientBox::EndPoints(c.w, c.h, c.degrees * M_PI / 180);
    // A tolerance is needed because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_NEAR(start.x(), c.start.x(), 1e-9);
    EXPECT_NEAR(start.y(), c.start.y(), 1e-9);
    EXPECT_NEAR(end.x(), c.end.x(), 1e-9);
    EXPECT_NEAR(end.y(), c.end.y(), 1e-9);
  }
}

// With sides 100 and 20 the limit is 20 / 2 = 10, so 30 becomes 10 and 6 stays.
TEST(GradientBoxTest, LimitsTheCornerRadiusToHalfTheShorterSide) {
  EXPECT_EQ(GradientBox::CornerRadius(100, 20, 30), 10);
  EXPECT_EQ(GradientBox::CornerRadius(100, 20, 6), 6);
  EXPECT_EQ(GradientBox::CornerRadius(20, 100, 30), 10);
}

QImage Render(GradientBox& box, int w, int h) {
  box.resize(w, h);
  QImage pixels(w, h, QImage::Format_ARGB32);
  pixels.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the corners
  // that must stay transparent.
  box.render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);
  return pixels;
}

TEST(GradientBoxTest, DrawsTheStopsAndRoundCorners) {
  GradientBox box(QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), 0.5, 90, 30);
  QImage pixels = Render(box, 100, 20);
  QColor left = pixels.pixelColor(1, 10), middle = pixels.pixelColor(50, 10), right = pixels.pixelColor(98, 10);
  EXPECT_GT(left.red(), 230);
  EXPECT_GT(middle.green(), 240);
  EXPECT_LT(middle.red() + middle.blue(), 15);
  EXPECT_GT(right.blue(), 230);
  // Corners of radius 10, not 30 x 10 ellipses: (4, 3) is inside, (1, 1) outside.
  EXPECT_EQ(pixels.pixelColor(4, 3).alpha(), 255);
  // From the arc's centre (10, 10), the middle of pixel (4, 3) is about 8.5 away and that of (1,
  // 1) about 12. On a 30 x 10 ellipse (4, 3) would fall outside, so the pair tells the two shapes
  // apart.
  EXPECT_EQ(pixels.pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(pixels.pixelColor(98, 18).alpha(), 0);

  box.SetFilter(1, 0.5);
  QColor grey = Render(box, 100, 20).pixelColor(50, 10);
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  EXPECT_NEAR(grey.red(), 75, 2);  // 0.587 * 255 * 0.5

  GradientBox upward(QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), 0.5, 0, 0);
  QImage vertical = Render(upward, 20, 100);
  // At angle 0 the line runs upwards, so the first colour is at the bottom, where y is largest.
  EXPECT_GT(vertical.pixelColor(10, 98).red(), 230);
  EXPECT_GT(vertical.pixelColor(10, 1).blue(), 230);
}

}  // namespace
}  // namespace vellmar
