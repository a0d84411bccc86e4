/*
 * Drives a clickable panel with synthetic mouse, enter and leave events and checks its look,
 * cursor and signals. A fixture builds the panel from a normal and a hover box and records each
 * press and hover report, so a test can compare what the panel shows with what it announced. The
 * tests cover which releases count as a press, and how hovering and disabling interact.
 */
#include "ui/click_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <memory>

#include "ui/style.h"

namespace vellmar {
namespace {

class ClickPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both boxes are gone when SetUp returns while the panel lives on, so the tests rely on the
    // panel having copied their values. The hover box gets a different radius and thickness to
    // show which parts of it are used.
    std::unique_ptr<BorderBox> normal(Style::Box(kNormal, 8, kNormalBorder, 2));
    std::unique_ptr<BorderBox> hover(Style::Box(kHover, 3, kHoverBorder, 5));
    normal->SetPadding(QMargins(4, 5, 6, 7));
    panel = std::make_unique<ClickPanel>(*normal, *hover);
    panel->resize(100, 40);
    QObject::connect(panel.get(), &ClickPanel::Pressed, [this] { ++presses; });
    QObject::connect(panel.get(), &ClickPanel::HoverChanged, [this](bool hovered) { hoverReports.push_back(hovered); });
  }

  // Sends a full press and release at one point and returns whether the release was accepted,
  // which tells a handled click from an ignored one. The position is in panel coordinates.
  bool Release(Qt::MouseButton button, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, button, button, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &release);
    return release.isAccepted();
  }

  void Enter() {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(panel.get(), &enter);
  }

  void Leave() {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel.get(), &leave);
  }

  const QColor kNormal{10, 10, 10}, kNormalBorder{20, 20, 20}, kHover{200, 0, 0}, kHoverBorder{255, 128, 128};
  std::unique_ptr<ClickPanel> panel;
  int presses = 0;
  // Keeps each report in order, so a missing, repeated or swapped one shows.
  std::vector<bool> hoverReports;
};

TEST_F(ClickPanelTest, CopiesTheNormalBoxAndShowsTheHand) {
  EXPECT_EQ(panel->Background(), kNormal);
  EXPECT_EQ(panel->BorderBrush(), kNormalBorder);
  EXPECT_EQ(panel->CornerRadius(), 8);
  EXPECT_EQ(panel->BorderThickness(), 2);
  EXPECT_EQ(panel->Padding(), QMargins(4, 5, 6, 7));
  EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
}

// The panel is 100 x 40 and its edges count as inside: (100, 40) presses, while (10, 40.5) and
// (-1, 10) do not.
TEST_F(ClickPanelTest, PressesOnlyOnALeftReleaseInside) {
  struct Case {
    Qt::MouseButton button;
    QPointF at;
    bool pressed;
  } cases[] = {
      {Qt::LeftButton, {10, 10}, true},   {Qt::LeftButton, {0, 0}, true},      {Qt::LeftButton, {100, 40}, true},
      {Qt::RightButton, {10, 10}, false}, {Qt::MiddleButton, {10, 10}, false}, {Qt::LeftButton, {150, 10}, false},
      {Qt::LeftButton, {-1, 10}, false},  {Qt::LeftButton, {10, 40.5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " at " << c.at.x() << "," << c.at.y());
    presses = 0;
    EXPECT_EQ(Release(c.button, c.at), c.pressed);
    EXPECT_EQ(presses, c.pressed ? 1 : 0);
  }
}

TEST_F(ClickPanelTest, SwitchesLooksOnHover) {
  Enter();
  EXPECT_TRUE(panel->Hovered());
  EXPECT_EQ(panel->Background(), kHover);
  EXPECT_EQ(panel->BorderBrush(), kHoverBorder);
  EXPECT_EQ(panel->CornerRadius(), 8);  // the shape stays the normal box's
  Leave();
  EXPECT_EQ(panel->Background(), kNormal);
  EXPECT_EQ(hoverReports, (std::vector<bool>{true, false}));
}

// The panel remembers that the pointer is over it while disabled. Disabling reports the end of the
// hover without a Leave, and enabling brings the hover look back without a new Enter.
TEST_F(ClickPanelTest, DisabledPanelShowsTheNormalLookAndIgnoresPresses) {
  Enter();
  // Drops the report from Enter, so that only the one caused by disabling is compared.
  hoverReports.clear();
  panel->SetDisabled(true);
  EXPECT_EQ(panel->Background(), kNormal);
  EXPECT_EQ(hoverReports, std::vector<bool>{false});
  EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(Release(Qt::LeftButton, {10, 10}));
  EXPECT_EQ(presses, 0);

  panel->SetDisabled(false);
  EXPECT_EQ(panel->Background(), kHover);
  EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(Release(Qt::LeftButton, {10, 10}));
  EXPECT_EQ(presses, 1);
}

TEST(ClickPanelLookTest, MissingBackgroundsBecomeTransparent) {
  BorderBox normal, hover;
  ClickPanel panel(normal, hover);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(panel.Background().has_value());
  EXPECT_EQ(panel.Background()->alpha(), 0);
  EXPECT_FALSE(panel.BorderBrush().has_value());
}

}  // namespace
}  // namespace vellmar
