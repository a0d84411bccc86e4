/*
 * Keeps the choices in `m_video` and `m_limit`, not in the controls. A press leads to a setter,
 * which alters one of them and calls `Render`; that builds a whole new content widget from the
 * choices and texts and swaps it into the card, which is built once and stays. `Render` does
 * nothing while the overlay is hidden, so `Open` must show it first. `Save` and `Cancel` both end
 * in `Close`. The pointer, wheel and key handlers keep input from reaching the view underneath.
 */
#include "options_view.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <exception>

#include "config/download_limit.h"
#include "ui/click_panel.h"
#include "ui/monitor_mode_list.h"
#include "ui/option_mark.h"
#include "ui/options_look.h"
#include "ui/resolution_list.h"
#include "ui/style.h"

namespace vellmar {

namespace {

constexpr double kCardWidth = 500;
constexpr double kCardMargin = 16;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The cast is unchecked: pass only widgets whose layout is a `QBoxLayout`. It gives access to
// stretch factors and spacing, which the plain `QLayout` interface lacks.
QBoxLayout* BoxLayoutOf(QWidget* widget) { return static_cast<QBoxLayout*>(widget->layout()); }

}  // namespace

OptionsView::OptionsView(GameSettings settings, DownloadLimitTarget limit, TextsGetter texts,
                         ScreenSizeGetter screenSize, LogSink log, QWidget* parent)
    : QWidget(parent),
      m_settings(std::move(settings)),
      m_texts(std::move(texts)),
      m_screenSize(std::move(screenSize)),
      m_log(std::move(log)),
      m_limit(std::move(limit)) {
  setObjectName("optionsView");
  setFocusPolicy(Qt::StrongFocus);
  BuildCard();
  // An explicit hide keeps the overlay hidden when its parent is shown later; otherwise Qt would
  // show it along with the parent.
  hide();
  if (parent) {
    // A child widget is not told when its parent is resized, so the overlay watches the parent's
    // events and copies its size in `eventFilter`.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

void OptionsView::SetFullscreen(bool fullscreen) {
  m_video.Fullscreen = fullscreen;
  Render();
}

void OptionsView::SetFullscreenMode(int mode) {
  m_video.FullscreenMode = mode == 2 ? 2 : 1;
  Render();
}

void OptionsView::SetSize(std::optional<Size2> size) {
  m_video.Size = size;
  Render();
}

void OptionsView::SetDownloadLimit(std::int32_t mbps) {
  m_limit.Pick(mbps);
  Render();
}

void OptionsView::Open() {
  int stored = m_settings.WindowMode();
  m_video = VideoChoice::FromStored(stored, m_settings.Resolution());
  m_limit.LoadInForce();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  // The list of the previous opening may still exist. `Render` reads its scroll value and passes
  // it to the new list, so it is put back to the top before that.
  if (m_list) m_list->ScrollToTop();
  // Has to come before `Render`, which returns at once while the overlay is hidden.
  show();
  raise();
  Render();
  // Without the keyboard focus `keyPressEvent` would not receive Escape.
  setFocus(Qt::OtherFocusReason);
  m_log("[launcher] opções: abertas (modo " + std::to_string(stored) + ", tamanho " + SizeLog(m_video.Size) + ")");
}

void OptionsView::Save() {
  int mode = m_video.WindowMode();
  bool stored = false;
  try {
    stored = m_settings.StoreVideo(mode, m_video.Size);
  } catch (const std::exception&) {
    // A write that fails in any way is reported as not stored; the overlay still closes.
  }
  m_log("[launcher] opções: salvas (modo " + std::to_string(mode) + ", tamanho " + SizeLog(m_video.Size) + ")" +
        (stored ? "" : " FALHOU a gravação"));
  // The limit is saved whether or not the video settings were stored.
  m_limit.Save(m_log);
  Close();
}

void OptionsView::Cancel() {
  m_log("[launcher] opções: fechadas sem salvar");
  Close();
}

void OptionsView::Reset() {
  m_video = VideoChoice{};
  m_limit.Reset();
  Render();
}

// Hides first, so `IsOpen` is already false when the callback runs.
void OptionsView::Close() {
  hide();
  if (m_closed) m_closed();
}

std::string OptionsView::SizeLog(const std::optional<Size2>& size) { return size ? size->ToString() : "default"; }

std::string OptionsView::SizeText(Size2 size) { return std::to_string(size.W) + " × " + std::to_string(size.H); }

std::vector<Size2> OptionsView::MonitorModes() const { return MonitorModeList::Primary(m_log); }

void OptionsView::SetZoom(double zoom) {
  // Zero and negative factors are ignored, and so is the current one, which would rebuild
  // everything for nothing.
  if (zoom <= 0 || zoom == m_zoom) return;
  m_zoom = zoom;
  // The card outlives each content, so its padding, radius and shadow must be scaled again here.
  // While hidden only this step takes effect; the next `Open` renders the content at the new zoom.
  StyleCard();
  Render();
}

void OptionsView::Render() {
  if (isHidden()) return;
  const LauncherTexts& texts = m_texts();
  // Read before `BuildContent`, which points `m_list` at the new list. The first render has no
  // list yet and starts from 0.
  int previousScroll = m_list ? m_list->ScrollValue() : 0;
  QWidget* content = BuildContent(texts);
  if (m_content) {
    // The old content may hold the sender of the press that led here, so it is deleted only later.
    m_content->hide();
    m_content->setParent(nullptr);
    m_content->deleteLater();
  }
  m_content = content;
  m_card->layout()->addWidget(content);
  content->show();
  // The card's height depends on the new content, so it is placed after the swap, and the list
  // gets its final geometry before it is scrolled.
  PlaceCard();
  if (m_list) m_list->ScrollToSelected(previousScroll);
}

void OptionsView::BuildCard() {
  m_card = new BorderBox(this);
  m_card->setObjectName("optionsCard");
  m_card->installEventFilter(this);
  auto* column = new QVBoxLayout(m_card);
  column->setContentsMargins(0, 0, 0, 0);
  StyleCard();
}

void OptionsView::StyleCard() {
  OptionsLook look(m_zoom);
  m_card->SetBackground(OptionsLook::Card);
  m_card->SetCornerRadius(look.F(8));
  m_card->SetBorderBrush(OptionsLook::CardBorder);
  m_card->SetBorderThickness(look.Hairline());
  BoxShadow shadow = Style::Shadow(18, 0.6);
  // The blur is the one value of the shadow scaled to the zoom here.
  shadow.Blur = look.F(shadow.Blur);
  m_card->SetShadow(shadow);
  m_card->SetPadding(look.M(22, 16, 22, 20));
}

QWidget* OptionsView::BuildContent(const LauncherTexts& texts) {
  OptionsLook look(m_zoom);
  auto* content = Style::VBox(look(10));
  QBoxLayout* stack = BoxLayoutOf(content);
  stack->addWidget(BuildHeader(look, texts));
  stack->addSpacing(look(4));
  stack->addWidget(look.Heading(texts.OptionsDisplay()));
  stack->addWidget(BuildFullscreenCheck(look, texts));
  stack->addWidget(BuildSegments(look, texts));
  stack->addWidget(look.Heading(texts.OptionsResolution()));
  std::string hint =
      m_video.Fullscreen ? texts.OptionsFullscreenHint(SizeText(m_screenSize())) : texts.OptionsWindowHint();
  stack->addWidget(look.Paragraph(hint, 13));
  auto rows = ResolutionList::Rows(texts, m_screenSize(), MonitorModes(), m_video.Size, m_video.Fullscreen);
  m_list = new ResolutionList(look, rows, [this](Size2 size) { SetSize(size); });
  // The list is the only entry with a stretch factor, so spare height in the card goes to it
  // first.
  stack->addWidget(m_list, 1);
  stack->addWidget(look.Paragraph(texts.OptionsNote(), 12));
  stack->addWidget(look.Heading(texts.OptionsDownloadLimit()));
  stack->addWidget(BuildDownloadLimit(look, texts));
  stack->addWidget(BuildButtons(look, texts));
  return content;
}

QWidget* OptionsView::BuildHeader(const OptionsLook& look, const LauncherTexts& texts) {
  auto* block = Style::VBox(look(14));
  auto* header = Style::HBox(look(10));
  header->layout()->addWidget(Style::Icon("settings", look.F(18), Style::Accent));
  auto* title = Style::Label(ToQt(texts.OptionsTitle()), look.F(16), Style::White, 600, TextTrim::Ellipsis);
  title->setObjectName("optionsTitle");
  BoxLayoutOf(header)->addWidget(title, 1);
  ClickPanel* close =
      look.Panel(Style::Clear, Style::Clear, OptionsLook::FieldHover, Style::Clear, 6, look.M(4, 4, 4, 4));
  close->setObjectName("closeButton");
  close->setFixedSize(look(26), look(26));
  close->setToolTip(ToQt(texts.OptionsClose()));
  close->layout()->addWidget(Style::Icon("close", look.F(18), Style::Text));
  connect(close, &ClickPanel::Pressed, this, &OptionsView::Cancel);
  header->layout()->addWidget(close);
  block->layout()->addWidget(header);
  auto* rule = Style::Box(OptionsLook::FieldBorder);
  rule->setFixedHeight(look.Hairline());
  block->layout()->addWidget(rule);
  return block;
}

QWidget* OptionsView::BuildFullscreenCheck(const OptionsLook& look, const LauncherTexts& texts) {
  bool on = m_video.Fullscreen;
  auto* check = look.Panel(Style::Clear, Style::Clear, OptionsLook::Field, Style::Clear, 6, look.M(6, 4, 6, 4));
  check->setObjectName("fullscreenCheck");
  check->layout()->addWidget(new OptionMark(look, OptionMark::Shape::Square, on, false));
  check->layout()->addWidget(Style::Label(ToQt(texts.OptionsFullscreen()), look.F(14), Style::Text, on ? 600 : 400));
  BoxLayoutOf(check)->addStretch(1);
  // Negates the value at the time of the press, not the one the check was built with.
  connect(check, &ClickPanel::Pressed, this, [this] { SetFullscreen(!m_video.Fullscreen); });
  return check;
}

QWidget* OptionsView::BuildSegments(const OptionsLook& look, const LauncherTexts& texts) {
  auto* row = Style::HBox(look(4));
  struct Segment {
    int Mode;
    const std::string& Text;
    const char* Name;
  };
  for (const Segment& segment : {Segment{1, texts.OptionsBorderless(), "borderlessSegment"},
                                 Segment{2, texts.OptionsExclusive(), "exclusiveSegment"}}) {
    bool selected = segment.Mode == m_video.FullscreenMode;
    // Both segments are enabled only in fullscreen. In windowed mode the chosen one stays marked
    // but dimmed, so the mode is kept for when fullscreen is turned on again.
    ClickPanel* panel = look.Segment(segment.Text, selected, m_video.Fullscreen, 34, 10);
    panel->setObjectName(segment.Name);
    // The handler runs long after the loop, when `segment` is gone, so it captures a copy of the
    // number.
    int mode = segment.Mode;
    connect(panel, &ClickPanel::Pressed, this, [this, mode] { SetFullscreenMode(mode); });
    BoxLayoutOf(row)->addWidget(panel, 1);
  }
  return row;
}

QWidget* OptionsView::BuildDownloadLimit(const OptionsLook& look, const LauncherTexts& texts) {
  auto* row = Style::HBox(look(4));
  row->setObjectName("downloadLimit");
  for (std::int32_t mbps : DownloadLimit::kChoices) {
    std::string text = mbps > 0 ? std::to_string(mbps) : texts.OptionsDownloadOff();
    ClickPanel* panel = look.Segment(text, mbps == m_limit.MBps(), true, 30, 6);
    panel->setObjectName("downloadLimitSegment");
    // All these segments share one object name; the property tells which limit a segment stands
    // for.
    panel->setProperty("mbps", mbps);
    connect(panel, &ClickPanel::Pressed, this, [this, mbps] { SetDownloadLimit(mbps); });
    // "No limit" takes more room than a number in every language.
    BoxLayoutOf(row)->addWidget(panel, mbps > 0 ? 2 : 3);
  }
  return row;
}

QWidget* OptionsView::BuildButtons(const OptionsLook& look, const LauncherTexts& texts) {
  auto* row = Style::HBox(look(8));
  QBoxLayout* layout = BoxLayoutOf(row);
  layout->setContentsMargins(look.M(0, 4, 0, 0));
  ClickPanel* reset = look.PlainButton(texts.OptionsReset(), "resetButton");
  connect(reset, &ClickPanel::Pressed, this, &OptionsView::Reset);
  layout->addWidget(reset);
  layout->addStretch(1);
  ClickPanel* cancel = look.PlainButton(texts.OptionsCancel(), "cancelButton");
  connect(cancel, &ClickPanel::Pressed, this, &OptionsView::Cancel);
  layout->addWidget(cancel);
  ClickPanel* save = look.SaveButton(texts.OptionsSave());
  connect(save, &ClickPanel::Pressed, this, &OptionsView::Save);
  layout->addWidget(save);
  return row;
}

// Centres the card, at most 500 units wide and at least 16 units from each edge. At zoom 1 in an
// overlay 520 wide, the width is min(500, 520 - 32) = 488 and the left edge (520 - 488) / 2 = 16.
// The lower bounds of 0 keep the size from going negative in a tiny window.
void OptionsView::PlaceCard() {
  OptionsLook look(m_zoom);
  int margin = look(kCardMargin);
  int width = std::max(0, std::min(look(kCardWidth), this->width() - 2 * margin));
  // Brings the layout up to date with the content just added, so that the height asked for next is
  // not a stale one.
  m_card->layout()->activate();
  int wanted = m_card->heightForWidth(width);
  // A negative result means that the height does not depend on the width; the size hint serves
  // instead.
  if (wanted < 0) wanted = m_card->sizeHint().height();
  int height = std::max(0, std::min(wanted, this->height() - 2 * margin));
  m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  // Lays out the children at once rather than on a later event, since `Render` scrolls the list
  // right after this.
  m_card->layout()->activate();
}

bool OptionsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  } else if (watched == m_card) {
    // Children get their own mouse events first; what arrives here is a press on the card itself
    // or one that a child left unaccepted.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        // Presses and releases inside the card end here, whatever lies under the overlay.
        event->accept();
        return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OptionsView::keyPressEvent(QKeyEvent* event) {
  if (IsOpen() && event->key() == Qt::Key_Escape) {
    event->accept();
    Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Returning true tells Qt that the focus change was dealt with, so the focus stays where it is.
bool OptionsView::focusNextPrevChild(bool next) {
  // While open, Tab must not move the focus to the main view under the overlay.
  return IsOpen() || QWidget::focusNextPrevChild(next);
}

// Accepting the event stops Qt from passing it on to the parent. The release and wheel handlers
// below do the same for the area around the card.
void OptionsView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void OptionsView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void OptionsView::wheelEvent(QWheelEvent* event) { event->accept(); }

void OptionsView::resizeEvent(QResizeEvent*) {
  // While hidden there is no need to place the card, since `Open` renders and so places it anyway.
  if (!isHidden()) PlaceCard();
}

void OptionsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Covers the whole overlay; the card is a child widget and is painted on top of it.
  painter.fillRect(rect(), Style::Scrim);
}

}  // namespace vellmar
