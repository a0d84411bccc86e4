#pragma once

#include <QRectF>
#include <optional>

namespace vellmar {

/// The window's layout arithmetic in design units on a 1920 x 1080 reference: pure functions
/// that the view applies and tests check without a window.
class MainLayout {
 public:
  /// min(w / 1920, h / 1080) clamped to 1..2.
  static double UiScale(double widthPx, double heightPx);

  /// The zoom of the content and the design size it leaves.
  struct Zoom {
    double Z = 1;
    double Width = 0;
    double Height = 0;
    bool Compact = false;

    bool operator==(const Zoom&) const = default;
  };
  /// For a view of `width` x `height` device-independent units at display `scaling`.
  static Zoom ZoomOf(double width, double height, double scaling);

  /// The language and settings pills: this far below the navigation bar, this high.
  static constexpr double kPillsTop = 12;
  static constexpr double kPillHeight = 34;
  /// The least space between the pills and the news panel under the settings pill.
  static constexpr double kPillsGap = 12;

  static double NavPaddingX(double designWidth) { return std::max(28.0, (designWidth - 1100) / 2); }
  static double PanelMarginX(double designWidth) { return std::max(28.0, (designWidth - 1344) / 2); }

  /// Where the logo and the news panel go in the hero canvas.
  struct Hero {
    QRectF Logo;
    QRectF News;
    double ListHeight = 0;
  };
  /// `w` x `h`: the hero canvas, right below the navigation bar; `logoAspect`: width / height of the
  /// logo bitmap (none: not loaded); `listDesired`: the news list's desired height at the panel's
  /// width; `header`: the panel header's height. The news panel is centred vertically but never
  /// reaches up to the settings pill over the hero's top right corner; it shrinks instead.
  static Hero HeroOf(double w, double h, bool compact, double designHeight, std::optional<double> logoAspect,
                     double listDesired, double header);
  /// The news panel's width for a hero canvas of width `w`.
  static double NewsWidth(double w);
};

}  // namespace vellmar
