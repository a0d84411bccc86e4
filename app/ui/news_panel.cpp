/*
 * Shows the news as a scrolling list under a fixed heading, with the first item enlarged and the
 * rest as compact rows. Render discards the old widgets, fills the list again, evens out the rows'
 * tag column and announces Refilled once control is back in the event loop. The owner then asks
 * HeaderHeight and ListHeightFor for pixel heights and sizes the panel from them. Pressing an item
 * emits OpenRequested with its address.
 */
#include "ui/news_panel.h"
#include "ui/clear_layout.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "texts/launcher_news.h"
#include "texts/launcher_texts.h"
#include "ui/click_panel.h"
#include "ui/style.h"

namespace vellmar {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

NewsPanel::NewsPanel(double zoom, QWidget* parent) : BorderBox(parent), m_zoom(zoom) {
  setObjectName("newsPanel");
  SetBackground(QColor(16, 5, 5, 222));
  SetCornerRadius(F(8));
  SetBorderBrush(Style::WhiteAlpha(20));
  SetBorderThickness(1);
  SetShadow(Style::Shadow(F(14), 0.45));
  auto* panel = new QVBoxLayout(this);
  // The margin of 1 keeps the content off the border line; ListHeightFor subtracts the same two
  // pixels from the width.
  panel->setContentsMargins(1, 1, 1, 1);
  panel->setSpacing(0);
  m_header = new QWidget;
  auto* header = new QHBoxLayout(m_header);
  header->setContentsMargins(D(16), D(12), D(16), D(10));
  header->setSpacing(D(8));
  header->addWidget(Style::Icon("news", F(18), Style::Accent));
  m_title = Style::Label("", F(16), Style::White, 600, TextTrim::Ellipsis);
  header->addWidget(m_title, 1);
  panel->addWidget(m_header);
  m_scroll = new QScrollArea;
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The list follows the viewport's width. With the horizontal bar switched off, titles that are
  // too long are cut with an ellipsis instead of scrolling sideways.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { width: 6px; background: transparent; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
  m_list = new QWidget;
  auto* list = new QVBoxLayout(m_list);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  list->setSizeConstraint(QLayout::SetMinAndMaxSize);
  m_scroll->setWidget(m_list);
  panel->addWidget(m_scroll, 1);
}

int NewsPanel::D(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

int NewsPanel::HeaderHeight() const { return m_header->sizeHint().height(); }

// Takes the panel's outer width in pixels. A layout without a height that depends on width answers
// with a negative value, and the size hint is used in its place.
int NewsPanel::ListHeightFor(int width) const {
  int desired = m_list->layout()->heightForWidth(width - 2);
  return desired < 0 ? m_list->sizeHint().height() : desired;
}

// A missing list means the news is still loading and an empty one that there is none; each gets
// its own message. The heading is set in all cases, so it follows the language even without items.
void NewsPanel::Render(const std::optional<std::vector<NewsItem>>& news, const std::string& language) {
  const LauncherTexts& texts = LauncherTexts::For(language);
  m_title->setText(Q(texts.NewsTitle()));
  QLayout* list = m_list->layout();
  ClearLayout(list);
  if (news && !news->empty()) {
    for (std::size_t i = 0; i < news->size(); ++i) {
      const NewsItem& item = (*news)[i];
      // Of three items, the first is featured, the second is a row with a separator and the third
      // a row without one. A single item is just featured.
      list->addWidget(i == 0 ? Featured(item, texts, language) : Row(item, i + 1 == news->size(), texts, language));
    }
    FitMetaColumn();
  } else {
    TextBlock* label = Style::Label(Q(news ? texts.NewsEmpty() : texts.NewsLoading()), F(14), Style::WhiteAlpha(178));
    label->setContentsMargins(D(16), D(20), D(16), D(20));
    list->addWidget(label);
  }
  // Delayed so that the new labels are in place and this call has returned before a listener
  // measures the list. With the panel as context, the call is dropped if the panel is deleted
  // first.
  QTimer::singleShot(0, this, [this] { emit Refilled(); });
}

void NewsPanel::FitMetaColumn() {
  // 96 units hold the tags of most languages; a longer one (Polish) widens the column of every row
  // alike, up to the widest tag a chip may take, so that the titles still start in one line.
  std::vector<QWidget*> metas;
  QLayout* list = m_list->layout();
  for (int i = 0; i < list->count(); ++i) {
    QWidget* row = list->itemAt(i)->widget();
    // The featured entry has no child of this name and is skipped, so its own tag does not affect
    // the column.
    if (QWidget* meta = row ? row->findChild<QWidget*>("newsMeta") : nullptr) metas.push_back(meta);
  }
  // At zoom 1, rows with hints of 80 and 130 all become 130 wide, a hint of 170 is held at 160,
  // and hints below 96 leave the column at 96.
  int width = D(96);
  for (QWidget* meta : metas) width = std::max(width, meta->sizeHint().width());
  width = std::min(width, D(160));
  for (QWidget* meta : metas) meta->setFixedWidth(width);
}

QWidget* NewsPanel::Chip(const NewsItem& item, const LauncherTexts& texts) {
  auto* chip = Style::Box(Style::Hex(item.Color), F(4));
  chip->setObjectName("chip");
  chip->SetPadding(QMargins(D(8), D(1), D(8), D(1)));
  // The same limit as in FitMetaColumn: a longer tag ends in an ellipsis, and the tooltip keeps it
  // readable in full.
  chip->setMaximumWidth(D(160));
  auto* layout = new QHBoxLayout(chip);
  layout->setContentsMargins(0, 0, 0, 0);
  const std::string& tag = LauncherTexts::NewsTag(texts, item.TypeId);
  layout->addWidget(Style::Label(Q(tag), F(11), Style::White, 600, TextTrim::Ellipsis));
  chip->setToolTip(Q(tag));
  return chip;
}

QWidget* NewsPanel::Date(const NewsItem& item, const std::string& language) {
  QWidget* row = Style::HBox(D(4));
  // One effect on the row dims icon and text together; the row is its parent and deletes it.
  auto* effect = new QGraphicsOpacityEffect(row);
  effect->setOpacity(0.65);
  row->setGraphicsEffect(effect);
  row->layout()->addWidget(Style::Icon("event", F(13), Style::Text));
  row->layout()->addWidget(Style::Label(Q(LauncherNews::FormatDate(item.Date, language)), F(12), Style::Text));
  return row;
}

QWidget* NewsPanel::Featured(const NewsItem& item, const LauncherTexts& texts, const std::string& language) {
  std::unique_ptr<BorderBox> normal(Style::Box(Style::WhiteAlpha(9)));
  std::unique_ptr<BorderBox> hover(Style::Box(Style::WhiteAlpha(18)));
  auto* panel = new ClickPanel(*normal, *hover);
  panel->setToolTip(Q(item.Url));
  auto* row = new QHBoxLayout(panel);
  // No left, top or bottom margin here, so the coloured stripe runs along the full edge; the text
  // column brings its own vertical margins.
  row->setContentsMargins(0, 0, D(14), 0);
  row->setSpacing(D(12));
  auto* stripe = Style::Box(Style::Hex(item.Color));
  stripe->setFixedWidth(D(4));
  row->addWidget(stripe);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, D(12), 0, D(12));
  column->setSpacing(D(4));
  auto* meta = new QHBoxLayout;
  meta->setSpacing(D(8));
  meta->addWidget(Chip(item, texts));
  meta->addWidget(Date(item, language));
  meta->addStretch();
  column->addLayout(meta);
  column->addWidget(Style::Label(Q(item.Title), F(18), Style::White, 700, TextTrim::Ellipsis));
  row->addLayout(column, 1);
  VectorImageView* chevron = Style::Icon("chevron", F(20), Style::White);
  chevron->SetOpacity(0.5);
  row->addWidget(chevron);
  // The handler keeps its own copy of the address, since the item belongs to the caller's record
  // and may be gone by the time of a click.
  std::string url = item.Url;
  QObject::connect(panel, &ClickPanel::Pressed, this, [this, url] { emit OpenRequested(url); });
  return panel;
}

// Row order is dot, tag above date, title, chevron. The title takes the spare width, and the fixed
// tag column makes the titles of neighbouring rows start level.
QWidget* NewsPanel::Row(const NewsItem& item, bool last, const LauncherTexts& texts, const std::string& language) {
  std::unique_ptr<BorderBox> normal(Style::Box(Style::Clear));
  std::unique_ptr<BorderBox> hover(Style::Box(Style::WhiteAlpha(13)));
  auto* panel = new ClickPanel(*normal, *hover);
  panel->setObjectName("newsRow");
  panel->setToolTip(Q(item.Url));
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(D(16), D(9), D(14), D(9));
  row->setSpacing(D(12));
  auto* dot = Style::Box(Style::Hex(item.Color), F(4));
  dot->setFixedSize(D(7), D(7));
  row->addWidget(dot, 0, Qt::AlignVCenter);
  auto* metaBox = Style::VBox(D(2));
  metaBox->layout()->addWidget(Chip(item, texts));
  // Without the alignment the chip would be stretched to the full width of the column.
  metaBox->layout()->setAlignment(metaBox->layout()->itemAt(0)->widget(), Qt::AlignLeft);
  metaBox->layout()->addWidget(Date(item, language));
  // FitMetaColumn finds the column by this name, so the two must change together.
  metaBox->setObjectName("newsMeta");
  row->addWidget(metaBox);
  TextBlock* title = Style::Label(Q(item.Title), F(14), Style::Text, 400, TextTrim::Ellipsis);
  // Lets the title shrink behind its ellipsis in a narrow panel but not vanish.
  title->setMinimumWidth(D(60));
  row->addWidget(title, 1);
  VectorImageView* chevron = Style::Icon("chevron", F(20), Style::White);
  chevron->SetOpacity(0.5);
  row->addWidget(chevron);
  outer->addLayout(row);
  // The separator is part of the row's own panel, below its content, and is left out where no
  // further row follows.
  if (!last) {
    auto* line = Style::Box(Style::WhiteAlpha(14));
    line->setFixedHeight(1);
    outer->addWidget(line);
  }
  std::string url = item.Url;
  QObject::connect(panel, &ClickPanel::Pressed, this, [this, url] { emit OpenRequested(url); });
  return panel;
}

}  // namespace vellmar
