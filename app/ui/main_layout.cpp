/*
 * Computes zoom, column widths and hero rectangles from plain numbers, without touching a widget.
 * ZoomOf turns a view size into a zoom and a design size; HeroOf then splits the hero through
 * ColumnsOf, which NewsWidth shares so that the list is measured at the width it gets.
 */
#include "ui/main_layout.h"

#include <algorithm>

namespace vellmar {

double MainLayout::UiScale(double widthPx, double heightPx) {
  return std::clamp(std::min(widthPx / 1920, heightPx / 1080), 1.0, 2.0);
}

MainLayout::Zoom MainLayout::ZoomOf(double width, double height, double scaling) {
  double s = scaling > 0 ? scaling : 1;
  // Never below 1, since the larger value is at least s. A 2560 x 1440 view at scaling 1.5 is 3840
  // x 2160 pixels: 2 / 1.5 = 1.33, a design size of 1920 x 1080.
  double z = std::max(UiScale(width * s, height * s), s) / s;
  double designHeight = height / z;
  return {z, width / z, designHeight, designHeight <= 700};
}

namespace {

struct Columns {
  double X0, Left, Right;
};

Columns ColumnsOf(double w) {
  double d = std::min(1400.0, w);
  double inner = std::max(0.0, std::max(0.0, d - 56) - 28);
  return {(w - d) / 2 + 28, inner * 5 / 12, inner * 7 / 12};
}

}  // namespace

double MainLayout::NewsWidth(double w) { return ColumnsOf(w).Right; }

MainLayout::Hero MainLayout::HeroOf(double w, double h, bool compact, double designHeight,
                                    std::optional<double> logoAspect, double listDesired, double header) {
  Hero hero;
  if (w < 1) return hero;
  Columns columns = ColumnsOf(w);
  double top = compact ? 12 : 20;
  double bottom = compact ? 10 : 16;
  double m = std::max(0.0, h - top - bottom);
  if (logoAspect && *logoAspect > 0) {
    double width = std::min(420.0, columns.Left);
    double height = width / *logoAspect;
    double limit = std::min(m, 0.46 * designHeight);
    if (height > limit) {
      height = limit;
      width = height * *logoAspect;
    }
    hero.Logo = QRectF((columns.Left - width) / 2 + columns.X0, (m - height) / 2 + top, width, height);
  }
  hero.ListHeight = std::min(listDesired, std::max(0.0, m - header - 2));
  double panelHeight = std::min(hero.ListHeight + header + 2, m);
  double panelTop = (m - panelHeight) / 2 + top;
  // A navigation bar made taller by its texts (Thai) leaves less room above a centred panel.
  double clear = kPillsTop + kPillHeight + kPillsGap;
  if (panelTop < clear) {
    panelTop = clear;
    // With h = 500, not compact, header 40 and a desired list of 400, the centred top is 31; it
    // moves to 58, and the panel shrinks from 442 to 426.
    double room = std::max(0.0, h - bottom - clear);
    hero.ListHeight = std::min(hero.ListHeight, std::max(0.0, room - header - 2));
    panelHeight = std::min(panelHeight, room);
  }
  hero.News = QRectF(columns.Left + columns.X0 + 28, panelTop, columns.Right, panelHeight);
  return hero;
}

}  // namespace vellmar
