/*
 * Creates the launcher's basic elements: text labels, rounded boxes, SVG views, bitmaps and bare
 * layout containers. Sizes are taken as given, except in Flag, which applies a zoom itself, and
 * are rounded where Qt needs whole pixels. The widgets are created without a parent argument, so
 * the caller has to place them in a layout or under a parent that will own them.
 */
#include "style.h"

#include <QBoxLayout>
#include <cmath>

#include "ui/svg.h"

namespace vellmar {

namespace {

QWidget* Stack(QBoxLayout::Direction direction, int spacing) {
  auto* widget = new QWidget;
  auto* layout = new QBoxLayout(direction, widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return widget;
}

}  // namespace

QStringList Style::FontFamilies() {
  return {FontFamily, "Segoe UI", "Leelawadee UI", "Tahoma", "Noto Sans Thai", "Noto Sans"};
}

QFont Style::Font(double size, int weight) {
  QFont font;
  font.setFamilies(FontFamilies());
  // Qt rejects pixel sizes below 1, so a size of 0.4, which rounds to 0, is raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

TextBlock* Style::Label(const QString& text, double size, const QColor& colour, int weight, TextTrim trim) {
  auto* label = new TextBlock(text, trim);
  label->setFont(Font(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

BorderBox* Style::Box(const QColor& colour, double radius, std::optional<QColor> border, double thickness) {
  auto* box = new BorderBox;
  box->SetBackground(colour);
  box->SetCornerRadius(radius);
  box->SetBorderBrush(border);
  // Without a border the thickness is forced to 0, even though the parameter defaults to 1.
  box->SetBorderThickness(border ? thickness : 0);
  return box;
}

VectorImageView* Style::Icon(const std::string& name, double size, std::optional<QColor> tint) {
  auto* view = new VectorImageView(Svg::Image("icons/" + name + ".svg", tint), ImageStretch::Uniform);
  int pixels = static_cast<int>(std::lround(size));
  view->setFixedSize(pixels, pixels);
  return view;
}

VectorImageView* Style::Flag(const std::string& code, double zoom) {
  auto* view = new VectorImageView(Svg::Image("flags/" + code + ".svg"), ImageStretch::Fill);
  // The sides are rounded separately: zoom 1.25 gives 25 x 18 pixels, as 17.5 rounds up.
  view->setFixedSize(static_cast<int>(std::lround(20 * zoom)), static_cast<int>(std::lround(14 * zoom)));
  return view;
}

QColor Style::Hex(const std::string& hex, int alpha) {
  QColor colour(QString::fromStdString(hex));
  colour.setAlpha(alpha);
  return colour;
}

QPixmap Style::Bitmap(const QString& name) { return QPixmap(AssetPath(name)); }

QString Style::AssetPath(const QString& name) { return ":/Assets/" + name; }

QWidget* Style::HBox(int spacing) { return Stack(QBoxLayout::LeftToRight, spacing); }

QWidget* Style::VBox(int spacing) { return Stack(QBoxLayout::TopToBottom, spacing); }

BoxShadow Style::Shadow(double blur, double opacity) {
  // With the default rounding mode nearbyint sends halves to the even number: opacity 0.3 gives
  // 76.5 and becomes 76, where lround would give 77.
  return {blur, static_cast<int>(std::nearbyint(std::clamp(opacity, 0.0, 1.0) * 255))};
}

}  // namespace vellmar
