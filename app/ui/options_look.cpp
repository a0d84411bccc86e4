/*
 * Turns units into pixels and assembles the card's elements from the shared palette. The clickable
 * makers all start from `Panel`, which supplies the normal and hover looks and a row layout, and
 * then add their own label, height and name. No click is connected here: the caller connects the
 * returned panel and puts it in a layout, which gives it a parent.
 */
#include "ui/options_look.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/click_panel.h"
#include "ui/gradient_box.h"
#include "ui/style.h"

namespace vellmar {

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Rounds to the nearest pixel, halves away from zero: 10 units at zoom 1.25 are 12.5 and become
// 13.
int OptionsLook::operator()(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

QMargins OptionsLook::M(double left, double top, double right, double bottom) const {
  return QMargins((*this)(left), (*this)(top), (*this)(right), (*this)(bottom));
}

// At zoom 0.4 one unit rounds to 0, which would drop the border; the lower bound keeps it at 1.
int OptionsLook::Hairline() const { return std::max(1, (*this)(1)); }

// `radius` is in units and is scaled here, while `padding` must already be in pixels, as `M`
// returns it.
ClickPanel* OptionsLook::Panel(QColor background, QColor border, QColor hoverBackground, QColor hoverBorder,
                               double radius, QMargins padding) const {
  // Both boxes serve only as patterns for the constructor below and are destroyed when this method
  // returns.
  std::unique_ptr<BorderBox> normal(Style::Box(background, F(radius), border, Hairline()));
  std::unique_ptr<BorderBox> hover(Style::Box(hoverBackground, F(radius), hoverBorder, Hairline()));
  normal->SetPadding(padding);
  auto* panel = new ClickPanel(*normal, *hover);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing((*this)(10));
  return panel;
}

ClickPanel* OptionsLook::Segment(const std::string& text, bool selected, bool enabled, double height,
                                 double sidePadding) const {
  QColor background = selected ? (enabled ? Chosen : ChosenDim) : Field;
  QColor border = selected ? (enabled ? ChosenBorder : ChosenDimBorder) : FieldBorder;
  ClickPanel* panel = Panel(background, border, selected ? ChosenHover : FieldHover,
                            selected ? ChosenBorder : FieldHoverBorder, 6, M(sidePadding, 0, sidePadding, 0));
  panel->setFixedHeight((*this)(height));
  // Disabled outranks selected for the text colour, but the weight follows `selected` alone, so a
  // dimmed choice can still be told apart.
  QColor textColour = !enabled ? DimText : (selected ? Style::White : Style::Text);
  auto* label = Style::Label(ToQt(text), F(13), textColour, selected ? 600 : 400, TextTrim::Ellipsis);
  label->setAlignment(Qt::AlignCenter);
  panel->layout()->addWidget(label);
  panel->SetDisabled(!enabled);
  return panel;
}

ClickPanel* OptionsLook::PlainButton(const std::string& text, const char* name) const {
  auto* button = Panel(Field, FieldBorder, FieldHover, FieldHoverBorder, 6, M(16, 0, 16, 0));
  button->setObjectName(name);
  button->setFixedHeight((*this)(36));
  auto* label = Style::Label(ToQt(text), F(13), Style::Text, 600);
  label->setAlignment(Qt::AlignCenter);
  button->layout()->addWidget(label);
  return button;
}

ClickPanel* OptionsLook::SaveButton(const std::string& text) const {
  auto* button = Panel(Style::Clear, Style::Clear, Style::Clear, Style::Clear, 6, QMargins());
  button->setObjectName("saveButton");
  button->setFixedHeight((*this)(36));
  button->setMinimumWidth((*this)(120));
  // A widget holds one layout at a time, so the row layout from `Panel` has to go before the grid
  // can be installed.
  delete button->layout();
  auto* layout = new QGridLayout(button);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* fill =
      new GradientBox(QColor(0x8e, 0x00, 0x00), QColor(0xe7, 0x00, 0x00), QColor(0xff, 0x6d, 0x00), 0.45, 135, F(6));
  auto* label = Style::Label(ToQt(text), F(13), Style::White, 700);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(M(20, 0, 20, 0));
  // Fill and label share one grid cell and so overlap. The label is added second and is therefore
  // painted above the gradient.
  layout->addWidget(fill, 0, 0);
  layout->addWidget(label, 0, 0);
  QObject::connect(button, &ClickPanel::HoverChanged, fill,
                   [fill](bool hovered) { fill->SetFilter(0, hovered ? 1.15 : 1.0); });
  return button;
}

TextBlock* OptionsLook::Heading(const std::string& text) const {
  auto* heading = Style::Label(ToQt(text), F(12), Style::Soft, 700);
  heading->setContentsMargins(M(0, 2, 0, 0));
  return heading;
}

TextBlock* OptionsLook::Paragraph(const std::string& text, double size) const {
  auto* paragraph = Style::Label(ToQt(text), F(size), Style::Muted);
  paragraph->setWordWrap(true);
  return paragraph;
}

}  // namespace vellmar
