/*
 * Builds a row of clickable link entries whose labels stay empty until RenderTexts fills them,
 * with sizes fixed for the zoom given at construction. Fit adapts the paddings to the window's
 * width. A press leaves as OpenRequested with the entry's address, and a change of height is
 * announced so that the pills below the bar can move.
 */
#include "ui/nav_bar.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "config/launcher_config.h"
#include "texts/launcher_news.h"
#include "texts/launcher_texts.h"
#include "ui/click_panel.h"
#include "ui/main_layout.h"
#include "ui/style.h"
#include "ui/svg.h"

namespace vellmar {

namespace {

std::string IconOf(SiteLinkId id) {
  switch (id) {
    case SiteLinkId::Site: return "home";
    case SiteLinkId::Register: return "register";
    case SiteLinkId::Ranking: return "ranking";
    case SiteLinkId::Discord: return "discord";
  }
  // Reached only by a value outside the enumerators, for which the switch has no default.
  return "home";
}

std::pair<std::string, std::string> WordsOf(SiteLinkId id, const LauncherTexts& texts) {
  switch (id) {
    case SiteLinkId::Site: return {texts.NavSiteTitle(), texts.NavSiteSub()};
    case SiteLinkId::Register: return {texts.NavRegisterTitle(), texts.NavRegisterSub()};
    case SiteLinkId::Ranking: return {texts.NavRankingTitle(), texts.NavRankingSub()};
    case SiteLinkId::Discord: return {texts.NavDiscordTitle(), texts.NavDiscordSub()};
  }
  return {};
}

}  // namespace

NavBar::NavBar(const LauncherConfig& config, double zoom, QWidget* parent) : BorderBox(parent), m_zoom(zoom) {
  setObjectName("nav");
  SetBackground(QColor(0, 0, 0, 140));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_band = new QWidget;
  auto* bandLayout = new QHBoxLayout(m_band);
  bandLayout->setContentsMargins(D(28), D(8), D(28), D(8));
  auto* rowBox = new QWidget;
  rowBox->setMaximumWidth(D(1100));
  auto* row = new QHBoxLayout(rowBox);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(D(6));
  bandLayout->addWidget(rowBox);
  outer->addWidget(m_band);
  auto* line = Style::Box(Style::WhiteAlpha(15));
  // One device-independent pixel at any zoom, unlike the sizes that go through D.
  line->setFixedHeight(1);
  outer->addWidget(line);

  for (const SiteLink& link : LauncherNews::Links(config.SiteUrl, config.DiscordUrl)) {
    bool discord = link.Id == SiteLinkId::Discord;
    std::string icon = IconOf(link.Id);
    std::optional<QColor> tint = discord ? std::optional(Style::Hex("#8c95ff")) : std::nullopt;
    // Both looks are lent to the ClickPanel's constructor and freed at the end of the iteration.
    std::unique_ptr<BorderBox> normal(Style::Box(Style::Clear, 12 * zoom));
    std::unique_ptr<BorderBox> hover(Style::Box(Style::WhiteAlpha(18), 12 * zoom));
    auto* entry = new ClickPanel(*normal, *hover);
    entry->setObjectName("navEntry");
    entry->setMinimumWidth(D(120));
    entry->SetPadding(QMargins(D(8), D(8), D(8), D(8)));
    entry->setToolTip(QString::fromStdString(link.Url));
    // The id travels with the widget, so RenderTexts can pick the words without a second list kept
    // in step with m_entries.
    entry->setProperty("link", static_cast<int>(link.Id));
    auto* content = new QVBoxLayout(entry);
    content->setSpacing(D(2));
    content->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->setSpacing(D(6));
    // This stretch and the one after the title keep icon and title centred together.
    top->addStretch();
    VectorImageView* image = Style::Icon(icon, 18 * zoom, tint);
    top->addWidget(image);
    TextBlock* title = Style::Label("", 16 * zoom, Style::White, 600);
    title->setObjectName("title");
    top->addWidget(title);
    top->addStretch();
    content->addLayout(top);
    TextBlock* subtitle = Style::Label("", 12 * zoom, Style::Muted, 400, TextTrim::Ellipsis);
    subtitle->setObjectName("subtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    content->addWidget(subtitle);
    // Discord's icon keeps its fixed tint. The others take the accent colour while hovered and
    // return to the untinted image afterwards. The connection ends with the image, whose pointer
    // the lambda holds.
    if (!discord) {
      QObject::connect(entry, &ClickPanel::HoverChanged, image, [image, icon](bool hovered) {
        image->SetImage(Svg::Image("icons/" + icon + ".svg", hovered ? std::optional(Style::Accent) : std::nullopt));
      });
    }
    // The handler outlives the loop, so it owns a copy of the address.
    std::string url = link.Url;
    QObject::connect(entry, &ClickPanel::Pressed, this, [this, url] { emit OpenRequested(url); });
    row->addWidget(entry, 1);
    m_entries.push_back(entry);
  }
}

int NavBar::D(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

// Finds the labels by the object names set in the constructor; renaming them there without
// changing them here would make findChild return null.
void NavBar::RenderTexts(const LauncherTexts& texts) {
  for (BorderBox* entry : m_entries) {
    auto [title, subtitle] = WordsOf(static_cast<SiteLinkId>(entry->property("link").toInt()), texts);
    entry->findChild<TextBlock*>("title")->setText(QString::fromStdString(title));
    entry->findChild<TextBlock*>("subtitle")->setText(QString::fromStdString(subtitle));
  }
  // A line in Latin letters ("Discord") is shorter than one in Thai: lines of one height keep every
  // entry's title and subtitle level with the others'.
  for (const char* name : {"title", "subtitle"}) {
    // Measured once the new words are in all the entries. With title hints of 20, 20, 26 and 20
    // pixels, each title gets a minimum height of 26.
    int height = 0;
    for (BorderBox* entry : m_entries)
      height = std::max(height, entry->findChild<TextBlock*>(name)->sizeHint().height());
    for (BorderBox* entry : m_entries) entry->findChild<TextBlock*>(name)->setMinimumHeight(height);
  }
}

// The side padding centres a content width of 1100 units: a 1920-unit window gives 410 a side, and
// from 1156 units downward the padding stays at 28. Compact entries lose 2 units at the top and
// bottom.
void NavBar::Fit(double designWidth, bool compact) {
  int side = D(MainLayout::NavPaddingX(designWidth));
  m_band->layout()->setContentsMargins(side, D(8), side, D(8));
  int pad = D(compact ? 6 : 8);
  for (BorderBox* entry : m_entries) entry->SetPadding(QMargins(pad, pad, pad, pad));
}

void NavBar::resizeEvent(QResizeEvent* event) {
  BorderBox::resizeEvent(event);
  // A change of width alone leaves the pills' vertical position valid and is not announced.
  if (event->size().height() != event->oldSize().height()) emit HeightChanged();
}

}  // namespace vellmar
