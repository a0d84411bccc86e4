/*
 * Checks that SvgPathData::Parse turns path text into the right QPainterPath or refuses it. Lines
 * and curves are compared as text that Describe makes from the path's elements, round arcs by the
 * point halfway along them, and bad input by the kind of error thrown.
 */
#include "ui/svg_path_data.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>

#include "base/error.h"

namespace vellmar {
namespace {

// Rounds to two decimals so that thirds compare as short text: 20 / 3 prints as 6.67.
QString Number(double value) { return QString::number(std::round(value * 100) / 100, 'g', 6); }

/// "M x y", "L x y" and "C x1 y1 x2 y2 x y" for each element of the path.
std::string Describe(const QPainterPath& path) {
  QStringList parts;
  for (int i = 0; i < path.elementCount(); ++i) {
    QPainterPath::Element e = path.elementAt(i);
    QString point = Number(e.x) + " " + Number(e.y);
    if (e.isMoveTo()) parts << "M" + point;
    if (e.isLineTo()) parts << "L" + point;
    if (e.isCurveTo()) parts << "C" + point;
    // Qt stores a curve as one CurveTo element followed by two data elements, so these points join
    // the part begun just before.
    if (e.type == QPainterPath::CurveToDataElement) parts.back() += " " + point;
  }
  return parts.join(' ').toStdString();
}

TEST(SvgPathDataTest, ReadsEveryCommandWithCompactNumbersAndRepetition) {
  struct Case {
    const char* data;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"M9 16.17 4.83 12l-1.42 1.41", "M9 16.17 L4.83 12 L3.41 13.41"},
      {"m1 1 2 0 0 2", "M1 1 L3 1 L3 3"},
      {"M0 0h10v5H2V1z", "M0 0 L10 0 L10 5 L2 5 L2 1 L0 0"},
      {"M1,1L2,2ZM3 3", "M1 1 L2 2 L1 1 M3 3"},
      {"M5 5l1 1zl1 0", "M5 5 L6 6 L5 5 M5 5 L6 5"},
      {"M0 0c.55.45 1 1 2 2", "M0 0 C0.55 0.45 1 1 2 2"},
      {"M0 0C1 1 2 2 3 3s4 4 5 5", "M0 0 C1 1 2 2 3 3 C4 4 7 7 8 8"},
      {"M0 0S1 1 2 2", "M0 0 C0 0 1 1 2 2"},
      {"M0 0Q5 10 10 0", "M0 0 C3.33 6.67 6.67 6.67 10 0"},
      {"M0 0q5 10 10 0t10 0", "M0 0 C3.33 6.67 6.67 6.67 10 0 C13.33 -6.67 16.67 -6.67 20 0"},
      {"M1e1 2E-1L-.5e+1 0", "M10 0.2 L-5 0"},
      {"M+1-2-3-4", "M1 -2 L-3 -4"},
      {"M1.5.5.25.75", "M1.5 0.5 L0.25 0.75"},
      {"M0 0A0 5 0 0 1 10 0", "M0 0 L10 0"},
  };
  // A quadratic turns into a cubic with controls two thirds of the way to its own: for Q5 10 10 0
  // the first is (3.33, 6.67). S with no curve before it takes the current point as its first
  // control, and an arc with a zero radius is a line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(Describe(SvgPathData::Parse(c.data)), c.expected);
  }
}

TEST(SvgPathDataTest, DrawsArcsThroughTheRightSide) {
  struct Case {
    const char* data;
    QPointF middle;  // the point halfway along the arc
  } cases[] = {
      {"M0 0a10 10 0 0 1 20 0", {10, -10}},
      {"M0 0a10 10 0 0120 0", {10, -10}},  // flags touching the next number
      {"M0 0A10 10 0 0 0 20 0", {10, 10}},
      {"M0 0A1 1 0 0 1 20 0", {10, -10}},  // radii too small are scaled up
      {"M0 0a10 10 0 1 1 0 20", {10, 10}},
      {"M10 0a10 5 90 0 1 0 20", {15, 10}},  // rotated ellipse: 5 wide after the 90 degree turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    QPainterPath path = SvgPathData::Parse(c.data);
    // Halfway along a half circle of radius 10 from (0, 0) to (20, 0) lies (10, -10) with the
    // sweep flag set and (10, 10) without, as y grows downwards.
    QPointF middle = path.pointAtPercent(0.5);
    EXPECT_NEAR(middle.x(), c.middle.x(), 0.05);
    EXPECT_NEAR(middle.y(), c.middle.y(), 0.05);
  }
  QPainterPath small = SvgPathData::Parse("M19.71 10.12l-.58 0a.41.41 0 0 0-.58 0");
  EXPECT_NEAR(small.currentPosition().x(), 18.55, 1e-9);
}

TEST(SvgPathDataTest, RejectsWhatIsNotPathData) {
  // The inputs cover missing operands, numbers after Z or without a command, an unknown letter, a
  // flag other than 0 or 1, and a sign or exponent with no digits.
  for (const char* data : {"M1", "M1 2L", "M1 2 Z 3 4", "M1 2 X3 4", "M1 2a1 1 0 2 0 3 3", "M-", "1 2", "M1 2e"}) {
    SCOPED_TRACE(data);
    try {
      SvgPathData::Parse(data);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Format);
    }
  }
}

}  // namespace
}  // namespace vellmar
