/*
 * Builds the resolution list in two steps: Rows turns the available sizes into plain data, and the
 * constructor turns that data into widgets. The constructor first builds a pressable panel for
 * each row inside one column, then wraps the column in a scroll area sized from the row count.
 * BuildRow also notes the chosen row's panel, which ScrollToSelected uses later. A press hands the
 * row's size to the callback; the list itself does not move the selection, so showing a new choice
 * takes a new list.
 */
#include "ui/resolution_list.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "base/text.h"
#include "games/game_settings.h"
#include "ui/click_panel.h"
#include "ui/option_mark.h"
#include "ui/options_look.h"
#include "ui/options_view.h"
#include "ui/style.h"

namespace vellmar {

namespace {

// Heights in design units. BuildRow and BuildScroll must use the same two values, or the scroll
// area's height would no longer fit the rows.
constexpr double kRowHeight = 38;
constexpr double kRowSpacing = 2;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

/// A scroll area that asks for the height it is given: the toolkit's own hint is capped at a
/// multiple of the default font's height, which does not follow the zoom.
class ListScroll : public QScrollArea {
 public:
  explicit ListScroll(int height) : m_height(height) {}
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), m_height}; }

 private:
  int m_height;
};

// QString::arg fills the lowest-numbered marker left, so the order of the calls below has to
// follow %1 to %5. %2 appears twice, and a single call fills both places.
QString ScrollBarSheet(const OptionsLook& look) {
  return QString(
             "QScrollBar:vertical { background: transparent; width: %1px; margin: %2px 0 %2px %3px; }"
             "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: %4px;"
             " min-height: %5px; }"
             "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 100); }"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(look(10))
      .arg(look(2))
      .arg(look(4))
      .arg(look(3))
      .arg(look(24));
}

}  // namespace

// Keeps the order that GameSettings::Choices gives. With no `size`, the comparison with an empty
// optional is false for every choice and no row is selected. On a 1280x720 screen that row gets
// both tags, the default one first.
std::vector<ResolutionList::Row> ResolutionList::Rows(const LauncherTexts& texts, Size2 screen,
                                                      const std::vector<Size2>& monitorModes,
                                                      const std::optional<Size2>& size, bool fullscreen) {
  std::vector<Row> rows;
  for (Size2 choice : GameSettings::Choices(screen, monitorModes, size)) {
    std::vector<std::string> parts{GameSettings::Aspect(choice)};
    if (choice == Size2{1280, 720}) parts.push_back(texts.OptionsTagDefault());
    if (choice == screen) parts.push_back(texts.OptionsTagMonitor());
    rows.push_back({choice, OptionsView::SizeText(choice), Join(parts, " · "), size == choice, !fullscreen});
  }
  return rows;
}

// `picked` must hold a callable: it is called unchecked on a press, and an empty std::function
// would throw. The rows are built before the scroll area because BuildScroll takes the filled
// column.
ResolutionList::ResolutionList(const OptionsLook& look, const std::vector<Row>& rows, std::function<void(Size2)> picked)
    : m_picked(std::move(picked)), m_margin(look(kRowHeight / 2)) {
  setObjectName("resolutionFrame");
  SetBackground(OptionsLook::ListBackground);
  SetCornerRadius(look.F(6));
  SetBorderBrush(OptionsLook::FieldBorder);
  SetBorderThickness(look.Hairline());
  SetPadding(look.M(4, 4, 4, 4));
  auto* frameLayout = new QVBoxLayout(this);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  auto* column = Style::VBox(look(kRowSpacing));
  for (const Row& row : rows) column->layout()->addWidget(BuildRow(look, row));
  BuildScroll(look, column, static_cast<int>(rows.size()));
  frameLayout->addWidget(m_scroll);
}

// Two facts pick the colours: the selected row has a filled background and border, and a disabled
// list swaps these and the texts for their dim variants. A dim selected row therefore still stands
// out from its neighbours.
QWidget* ResolutionList::BuildRow(const OptionsLook& look, const Row& row) {
  bool dim = !row.Enabled;
  QColor background = row.Selected ? (dim ? OptionsLook::ChosenDim : OptionsLook::Chosen) : Style::Clear;
  QColor border = row.Selected ? (dim ? OptionsLook::ChosenDimBorder : OptionsLook::ChosenBorder) : Style::Clear;
  ClickPanel* panel =
      look.Panel(background, border, row.Selected ? OptionsLook::ChosenHover : OptionsLook::FieldHover,
                 row.Selected ? OptionsLook::ChosenBorder : OptionsLook::FieldHoverBorder, 5, look.M(12, 0, 12, 0));
  panel->setObjectName("resolutionRow");
  panel->setFixedHeight(look(kRowHeight));
  // The cast is unchecked, so look.Panel has to return a panel whose layout is a QBoxLayout.
  auto* layout = static_cast<QBoxLayout*>(panel->layout());
  layout->addWidget(new OptionMark(look, OptionMark::Shape::Round, row.Selected, dim));
  QColor sizeColour = dim ? OptionsLook::DimText : (row.Selected ? Style::White : Style::Text);
  layout->addWidget(Style::Label(ToQt(row.Text), look.F(14), sizeColour, 600));
  layout->addStretch(1);
  QColor detailColour = dim ? OptionsLook::DimText : (row.Selected ? Style::Soft : Style::Muted);
  auto* detail = Style::Label(ToQt(row.Detail), look.F(12), detailColour, 400);
  detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(detail);
  panel->SetDisabled(dim);
  // Copied because `row` refers to the caller's vector, which may be gone by the time of a press.
  Size2 size = row.Size;
  connect(panel, &ClickPanel::Pressed, this, [this, size] { m_picked(size); });
  if (row.Selected) m_selected = panel;
  return panel;
}

void ResolutionList::BuildScroll(const OptionsLook& look, QWidget* column, int count) {
  // Adds up the same scaled values that the rows and the column use: five rows of 38 with gaps of
  // 2 need 5 * 38 + 4 * 2 = 198 at zoom 1. The max keeps an empty list at 0 instead of a negative
  // gap.
  int contentHeight = count * look(kRowHeight) + std::max(0, count - 1) * look(kRowSpacing);
  // The list asks for every row: it scrolls only when the window leaves the card too little height.
  m_scroll = new ListScroll(contentHeight);
  m_scroll->setObjectName("resolutionList");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidgetResizable(true);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->verticalScrollBar()->setStyleSheet(ScrollBarSheet(look));
  m_scroll->setWidget(column);
  // Has to follow setWidget, which turns this fill on for the widget it takes; otherwise the
  // column would paint over the frame's background.
  column->setAutoFillBackground(false);
  // Room for two rows and their gap, 78 units, is the least the list accepts; a list with a single
  // row asks for just that row.
  m_scroll->setMinimumHeight(std::min(contentHeight, look(2 * kRowHeight + kRowSpacing)));
  m_scroll->setMaximumHeight(contentHeight);
}

int ResolutionList::ScrollValue() const { return m_scroll->verticalScrollBar()->value(); }

void ResolutionList::ScrollToTop() { m_scroll->verticalScrollBar()->setValue(0); }

// The scroll bar clamps `previous` to its current range, so the call has an effect only once the
// layout has given the list its height. The margin of half a row leaves part of the neighbouring
// row in view, as a hint that the list goes on.
void ResolutionList::ScrollToSelected(int previous) {
  m_scroll->verticalScrollBar()->setValue(previous);
  if (m_selected) m_scroll->ensureWidgetVisible(m_selected, 0, m_margin);
}

}  // namespace vellmar
