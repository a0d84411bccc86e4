#include "ui/main_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellmar {
namespace {

TEST(MainLayout, ZoomFollowsTheWindowAndTheDisplayScaling) {
  struct Case {
    double width, height, scaling;
    MainLayout::Zoom zoom;
  } cases[] = {
      {1280, 720, 1, {1, 1280, 720, false}},
      {1280, 700, 1, {1, 1280, 700, true}},
      {3840, 2160, 1, {2, 1920, 1080, false}},
      {1920, 1080, 2, {1, 1920, 1080, false}},  // 3840 x 2160 pixels at scaling 2: the toolkit already doubles
      {2880, 1620, 1, {1.5, 1920, 1080, false}},
      {1024, 640, 1.25, {1, 1024, 640, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(MainLayout::ZoomOf(c.width, c.height, c.scaling), c.zoom);
  }
  EXPECT_EQ(MainLayout::UiScale(800, 600), 1);
  EXPECT_EQ(MainLayout::UiScale(7680, 4320), 2);
  EXPECT_EQ(MainLayout::PanelMarginX(1280), 28);
  EXPECT_EQ(MainLayout::PanelMarginX(1920), 288);
  EXPECT_EQ(MainLayout::NavPaddingX(1920), 410);
}

TEST(MainLayout, HeroSplitsFiveTwelfthsToSevenAndCentresVertically) {
  // 1280 wide: d = 1280, x0 = 28, inner = 1196, left 498.33, right 697.67.
  MainLayout::Hero hero = MainLayout::HeroOf(1280, 400, false, 720, 2.0, 150, 50);
  EXPECT_EQ(hero.Logo.size(), QSizeF(420, 210));
  EXPECT_NEAR(hero.Logo.left(), (1196.0 * 5 / 12 - 420) / 2 + 28, 1e-9);
  EXPECT_EQ(hero.Logo.top(), (364 - 210) / 2.0 + 20);
  // A tall logo is limited to 0.46 of the design height and keeps its aspect.
  MainLayout::Hero tall = MainLayout::HeroOf(1280, 400, false, 720, 0.5, 150, 50);
  EXPECT_NEAR(tall.Logo.height(), 0.46 * 720, 1e-9);
  EXPECT_NEAR(tall.Logo.width(), 0.46 * 720 * 0.5, 1e-9);
  EXPECT_NEAR(hero.News.left(), 1196.0 * 5 / 12 + 28 + 28, 1e-9);
  EXPECT_NEAR(hero.News.width(), 1196.0 * 7 / 12, 1e-9);
  EXPECT_EQ(hero.ListHeight, 150);
  EXPECT_EQ(hero.News.height(), 202);
  EXPECT_NEAR(hero.News.top(), (364 - 202) / 2.0 + 20, 1e-9);

  // Too short for the list: the panel fills the height below the pills (58 units) and the list scrolls.
  MainLayout::Hero tight = MainLayout::HeroOf(1280, 200, true, 640, std::nullopt, 500, 50);
  EXPECT_TRUE(tight.Logo.isNull());
  EXPECT_EQ(tight.ListHeight, 200 - 58 - 10 - 50 - 2);
  EXPECT_EQ(tight.News.height(), 132);
}

TEST(MainLayout, TheNewsPanelKeepsClearOfTheSettingsPill) {
  // The pills take 12 + 34 units below the navigation bar, the top of the hero; 12 more keep them apart.
  struct Case {
    double h, listDesired, top, listHeight;
  } cases[] = {
      {420, 200, 85, 200},  // centred below the pills: unchanged
      {420, 290, 58, 290},  // centred at 40, beside the pill: moved down, still whole
      {300, 400, 58, 180},  // moved down and shortened
      {60, 400, 58, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    MainLayout::Hero hero = MainLayout::HeroOf(1024, c.h, true, 640, std::nullopt, c.listDesired, 50);
    EXPECT_GE(hero.News.top(), MainLayout::kPillsTop + MainLayout::kPillHeight + MainLayout::kPillsGap);
    EXPECT_LE(hero.News.bottom(), std::max(c.h - 10, hero.News.top()));
    EXPECT_EQ(hero.News.top(), c.top);
    EXPECT_EQ(hero.ListHeight, c.listHeight);
  }
}

}  // namespace
}  // namespace vellmar
