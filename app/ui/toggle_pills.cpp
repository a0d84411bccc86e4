/*
 * Builds two pill buttons and a language list as sibling widgets, and turns presses on them into
 * signals. The constructor creates the widgets with empty labels, Render fills in the texts and
 * rebuilds the list, and Place positions everything. Render can change the settings pill's width,
 * so Place has to follow it to keep that pill's right margin. Both picking a language and opening
 * the settings close the list first.
 */
#include "ui/toggle_pills.h"
#include "ui/clear_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "texts/launcher_texts.h"
#include "ui/click_panel.h"
#include "ui/main_layout.h"
#include "ui/style.h"
#include "ui/svg.h"

namespace vellmar {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QHBoxLayout* Row(QWidget* owner, int spacing) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

}  // namespace

TogglePills::TogglePills(double zoom, QWidget* parent) : QObject(parent), m_zoom(zoom) {
  m_languagePill = Pill(10, 8, parent);
  m_languagePill->setObjectName("languagePill");
  QHBoxLayout* language = Row(m_languagePill, D(8));
  // This flag only fills the place until Render sets the one for the current language.
  m_languageFlag = Style::Flag("por", zoom);
  m_languageFlag->setObjectName("flag");
  language->addWidget(m_languageFlag);
  m_languageName = Style::Label("", 13 * zoom, Style::White, 600);
  language->addWidget(m_languageName);
  language->addWidget(Style::Icon("caret", 18 * zoom, QColor(255, 255, 255, 178)));
  // The list is created further down; the handler reads the member only when the pill is pressed,
  // so the order does not matter.
  QObject::connect(m_languagePill, &ClickPanel::Pressed, this, [this] {
    m_dropDown->setVisible(!m_dropDown->isVisible());
    m_dropDown->raise();
  });

  m_settingsPill = Pill(12, 14, parent);
  m_settingsPill->setObjectName("settingsPill");
  QHBoxLayout* settings = Row(m_settingsPill, D(8));
  settings->addWidget(Style::Icon("settings", 18 * zoom, Style::White));
  m_settingsLabel = Style::Label("", 13 * zoom, Style::White, 600);
  settings->addWidget(m_settingsLabel);
  QObject::connect(m_settingsPill, &ClickPanel::Pressed, this, [this] {
    HideDropDown();
    emit SettingsPressed();
  });

  m_dropDown = Style::Box(QColor(20, 6, 6, 245), 8 * zoom, Style::WhiteAlpha(24));
  m_dropDown->setParent(parent);
  m_dropDown->SetShadow(Style::Shadow(12 * zoom, 0.6));
  m_dropDown->setMinimumWidth(D(190));
  auto* rows = new QVBoxLayout(m_dropDown);
  rows->setContentsMargins(D(6), D(6), D(6), D(6));
  rows->setSpacing(D(2));
  m_dropDown->hide();
  // Qt does not show a child added to an already visible parent by itself, so the pills are shown
  // explicitly.
  m_languagePill->show();
  m_settingsPill->show();
}

TogglePills::~TogglePills() {
  // The widgets belong to the parent, not to this object, and would stay on screen if only this
  // object were deleted.
  delete m_languagePill;
  delete m_settingsPill;
  delete m_dropDown;
}

// Converts design units to whole pixels, halves rounded away from zero: at a zoom of 1.25, 6 units
// are 7.5 and become 8 pixels.
int TogglePills::D(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

ClickPanel* TogglePills::Pill(double left, double right, QWidget* parent) {
  std::unique_ptr<BorderBox> normal(Style::Box(Style::WhiteAlpha(10), 17 * m_zoom, Style::WhiteAlpha(26), 1));
  std::unique_ptr<BorderBox> hover(Style::Box(Style::Hex("#e70000", 33), 17 * m_zoom, Style::Hex("#e70000", 89), 1));
  auto* pill = new ClickPanel(*normal, *hover, parent);
  pill->SetPadding(QMargins(D(left), 0, D(right), 0));
  pill->setFixedHeight(D(MainLayout::kPillHeight));
  return pill;
}

void TogglePills::Render(const std::string& language) {
  const LauncherTexts& texts = LauncherTexts::For(language);
  // The language code doubles as the file name, so "por" loads flags/por.svg.
  m_languageFlag->SetImage(Svg::Image("flags/" + language + ".svg"));
  m_languageName->setText(Q(texts.LanguageName()));
  m_languagePill->setToolTip(Q(texts.Language() + ": " + texts.LanguageName()));
  m_languagePill->adjustSize();
  m_settingsLabel->setText(Q(texts.Options()));
  m_settingsPill->setToolTip(Q(texts.OptionsTitle()));
  m_settingsPill->adjustSize();
  RenderDropDown(language);
}

void TogglePills::RenderDropDown(const std::string& language) {
  // Render may run many times; without clearing, each run would append another full set of rows.
  ClearLayout(m_dropDown->layout());
  for (std::string_view code : LauncherTexts::Codes) {
    bool selected = code == language;
    std::unique_ptr<BorderBox> normal(Style::Box(selected ? Style::Hex("#e70000", 46) : Style::Clear, 6 * m_zoom));
    // The selected row has the same fill in both states, so hovering does not change it.
    std::unique_ptr<BorderBox> hover(
        Style::Box(selected ? Style::Hex("#e70000", 46) : Style::WhiteAlpha(18), 6 * m_zoom));
    auto* row = new ClickPanel(*normal, *hover);
    row->setFixedHeight(D(34));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(D(10), 0, D(12), 0);
    content->setSpacing(D(10));
    content->addWidget(Style::Flag(std::string(code), m_zoom));
    content->addWidget(Style::Label(Q(LauncherTexts::For(code).LanguageName()), 13 * m_zoom, Style::White, 600), 1);
    // The handler outlives this loop, so it captures its own string instead of the loop's view.
    std::string chosen(code);
    QObject::connect(row, &ClickPanel::Pressed, this, [this, chosen] {
      HideDropDown();
      emit LanguagePicked(chosen);
    });
    m_dropDown->layout()->addWidget(row);
  }
  m_dropDown->adjustSize();
}

void TogglePills::Place(int navHeight, int width) {
  m_languagePill->adjustSize();
  m_settingsPill->adjustSize();
  int top = navHeight + D(MainLayout::kPillsTop);
  m_languagePill->move(D(28), top);
  m_dropDown->move(D(28), top + D(MainLayout::kPillHeight) + D(6));
  // Needs the width set by adjustSize above: in a parent 1000 wide at zoom 1, a pill of 120 goes
  // to x = 852, leaving 28 at the right.
  m_settingsPill->move(width - D(28) - m_settingsPill->width(), top);
  m_languagePill->raise();
  m_settingsPill->raise();
  // Raised last so that the open list lies above both pills.
  m_dropDown->raise();
}

void TogglePills::HideDropDown() { m_dropDown->hide(); }

void TogglePills::PressSettings() {
  // Emitting the panel's own signal runs the handler connected in the constructor, so the list
  // closes and SettingsPressed follows as on a click.
  if (!m_settingsPill->Disabled()) emit m_settingsPill->Pressed();
}

}  // namespace vellmar
