#include "options_view.h"

#include <fmt/format.h>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "config/download_limit.h"
#include "ui/click_panel.h"
#include "ui/gradient_box.h"
#include "ui/style.h"

namespace vellmar {

namespace {

constexpr double kCardWidth = 500;
constexpr double kCardMargin = 16;
constexpr double kRowHeight = 38;
constexpr double kRowSpacing = 2;
// About six and a half rows: a cut-off row shows that the list scrolls.
constexpr double kListMaxHeight = 6 * (kRowHeight + kRowSpacing) + kRowHeight / 2;

const QColor kCard{0x17, 0x06, 0x06};
const QColor kCardBorder{255, 255, 255, 30};
const QColor kBrand{0xe7, 0x00, 0x00};
const QColor kField{255, 255, 255, 8};
const QColor kFieldBorder{255, 255, 255, 22};
const QColor kFieldHover{255, 255, 255, 20};
const QColor kFieldHoverBorder{255, 255, 255, 56};
const QColor kChosen{0xe7, 0x00, 0x00, 56};
const QColor kChosenBorder{0xff, 0x45, 0x2e};
const QColor kChosenHover{0xe7, 0x00, 0x00, 84};
const QColor kChosenDim{0xe7, 0x00, 0x00, 24};
const QColor kChosenDimBorder{0xff, 0x45, 0x2e, 90};
const QColor kDimText{255, 255, 255, 80};
const QColor kListBackground{0, 0, 0, 70};

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

/// Lengths of the card in units, turned into pixels by the zoom.
struct Units {
  double Z = 1;
  int operator()(double units) const { return static_cast<int>(std::lround(units * Z)); }
  double F(double units) const { return units * Z; }
  QMargins M(double left, double top, double right, double bottom) const {
    return QMargins((*this)(left), (*this)(top), (*this)(right), (*this)(bottom));
  }
};

QBoxLayout* BoxLayoutOf(QWidget* widget) { return static_cast<QBoxLayout*>(widget->layout()); }

/// A panel with its own row layout; `padding` is the space inside its border.
ClickPanel* MakePanel(const Units& u, QColor background, QColor border, QColor hoverBackground, QColor hoverBorder,
                      double radius, QMargins padding) {
  std::unique_ptr<BorderBox> normal(Style::Box(background, u.F(radius), border, std::max(1, u(1))));
  std::unique_ptr<BorderBox> hover(Style::Box(hoverBackground, u.F(radius), hoverBorder, std::max(1, u(1))));
  normal->SetPadding(padding);
  auto* panel = new ClickPanel(*normal, *hover);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(u(10));
  return panel;
}

/// The small square of the check box or the round mark of a list row, drawn in the card's colours.
class Mark : public QWidget {
 public:
  enum class Shape { Square, Round };

  Mark(const Units& u, Shape shape, bool on, bool dim) : m_shape(shape), m_on(on), m_dim(dim) {
    int side = u(shape == Shape::Square ? 18 : 14);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in units on an 18 or 14 unit square, scaled to the zoomed size.
    painter.scale(width() / (m_shape == Shape::Square ? 18.0 : 14.0),
                  height() / (m_shape == Shape::Square ? 18.0 : 14.0));
    QRectF box = m_shape == Shape::Square ? QRectF(0.5, 0.5, 17, 17) : QRectF(0.5, 0.5, 13, 13);
    double radius = m_shape == Shape::Square ? 4 : box.width() / 2;
    QColor accent = m_dim ? kChosenDimBorder : kChosenBorder;
    if (m_on && m_shape == Shape::Square) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(m_dim ? kChosenDim : kBrand);
      painter.drawRoundedRect(box, radius, radius);
      QPainterPath tick;
      tick.moveTo(4.5, 9.3);
      tick.lineTo(7.6, 12.4);
      tick.lineTo(13.5, 5.8);
      painter.setPen(QPen(m_dim ? kDimText : Style::White, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(tick);
      return;
    }
    painter.setPen(QPen(m_on ? accent : QColor(255, 255, 255, m_dim ? 40 : 90), 1.5));
    painter.setBrush(QColor(255, 255, 255, 10));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!m_on) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(box.center(), 3.5, 3.5);
  }

 private:
  Shape m_shape;
  bool m_on;
  bool m_dim;
};

/// The scroll area of the resolution list. It asks for the height it is given: the toolkit's own
/// hint is capped at a multiple of the default font's height, which does not follow the zoom.
class ListScroll : public QScrollArea {
 public:
  explicit ListScroll(int height) : m_height(height) {}
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), m_height}; }

 private:
  int m_height;
};

/// A plain button: a quiet box with a label that lights up under the pointer.
ClickPanel* PlainButton(const Units& u, const std::string& text, const char* name) {
  auto* button = MakePanel(u, kField, kFieldBorder, kFieldHover, kFieldHoverBorder, 6, u.M(16, 0, 16, 0));
  button->setObjectName(name);
  button->setFixedHeight(u(36));
  auto* label = Style::Label(ToQt(text), u.F(13), Style::Text, 600);
  label->setAlignment(Qt::AlignCenter);
  button->layout()->addWidget(label);
  return button;
}

/// The red save button: the Play button's gradient under a bold label, brighter under the pointer.
ClickPanel* SaveButton(const Units& u, const std::string& text) {
  auto* button = MakePanel(u, Style::Clear, Style::Clear, Style::Clear, Style::Clear, 6, QMargins());
  button->setObjectName("saveButton");
  button->setFixedHeight(u(36));
  button->setMinimumWidth(u(120));
  delete button->layout();
  auto* layout = new QGridLayout(button);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* fill =
      new GradientBox(QColor(0x8e, 0x00, 0x00), QColor(0xe7, 0x00, 0x00), QColor(0xff, 0x6d, 0x00), 0.45, 135, u.F(6));
  auto* label = Style::Label(ToQt(text), u.F(13), Style::White, 700);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(u.M(20, 0, 20, 0));
  layout->addWidget(fill, 0, 0);
  layout->addWidget(label, 0, 0);
  QObject::connect(button, &ClickPanel::HoverChanged, fill,
                   [fill](bool hovered) { fill->SetFilter(0, hovered ? 1.15 : 1.0); });
  return button;
}

TextBlock* Heading(const Units& u, const std::string& text) {
  auto* heading = Style::Label(ToQt(text), u.F(12), Style::Soft, 700);
  heading->setContentsMargins(u.M(0, 2, 0, 0));
  return heading;
}

TextBlock* Paragraph(const Units& u, const std::string& text, double size) {
  auto* paragraph = Style::Label(ToQt(text), u.F(size), Style::Muted);
  paragraph->setWordWrap(true);
  return paragraph;
}

/// The platform's modes served by index; the list is read on the first call.
OptionsView::ModeSource PlatformModes() {
  auto modes = std::make_shared<std::optional<std::vector<platform::DisplayMode>>>();
  return [modes](int index) -> std::optional<platform::DisplayMode> {
    if (!*modes) *modes = platform::PrimaryDisplayModes();
    if (index < 0 || static_cast<std::size_t>(index) >= (*modes)->size()) return std::nullopt;
    return (**modes)[static_cast<std::size_t>(index)];
  };
}

}  // namespace

OptionsView::OptionsView(GameSettings settings, DownloadLimitTarget limit, TextsGetter texts,
                         ScreenSizeGetter screenSize, LogSink log, QWidget* parent)
    : QWidget(parent),
      m_settings(std::move(settings)),
      m_limit(std::move(limit)),
      m_texts(std::move(texts)),
      m_screenSize(std::move(screenSize)),
      m_log(std::move(log)) {
  setObjectName("optionsView");
  setFocusPolicy(Qt::StrongFocus);
  BuildCard();
  hide();
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

void OptionsView::SetFullscreen(bool fullscreen) {
  m_fullscreen = fullscreen;
  Render();
}

void OptionsView::SetFullscreenMode(int mode) {
  m_fullscreenMode = mode == 2 ? 2 : 1;
  Render();
}

void OptionsView::SetSize(std::optional<Size2> size) {
  m_size = size;
  Render();
}

void OptionsView::SetDownloadLimit(std::int32_t mbps) {
  m_limitMBps = std::max(0, mbps);
  m_limitIsDefault = false;
  Render();
}

void OptionsView::Open() {
  int stored = m_settings.WindowMode();
  m_fullscreen = stored != 0;
  m_fullscreenMode = stored == 2 ? 2 : 1;
  m_size = m_settings.Resolution();
  // The limit in force, whether stored here or configured.
  double rate = m_limit.Limiter ? m_limit.Limiter->Rate() : 0;
  m_limitMBps = RowMBps(rate / DownloadLimit::BytesPerSecond(1));
  m_limitIsDefault = false;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  if (m_list) m_list->verticalScrollBar()->setValue(0);
  show();
  raise();
  Render();
  setFocus(Qt::OtherFocusReason);
  m_log("[launcher] opções: abertas (modo " + std::to_string(stored) + ", tamanho " + SizeLog(m_size) + ")");
}

void OptionsView::Save() {
  int mode = m_fullscreen ? m_fullscreenMode : 0;
  bool stored = false;
  try {
    stored = m_settings.StoreVideo(mode, m_size);
  } catch (const std::exception&) {
    // A write that fails in any way is reported as not stored; the overlay still closes.
  }
  m_log("[launcher] opções: salvas (modo " + std::to_string(mode) + ", tamanho " + SizeLog(m_size) + ")" +
        (stored ? "" : " FALHOU a gravação"));
  SaveDownloadLimit();
  Close();
}

void OptionsView::SaveDownloadLimit() {
  if (!m_limit.Limiter) return;
  double mbps = m_limitIsDefault ? m_limit.ConfiguredMBps : m_limitMBps;
  double rate = DownloadLimit::BytesPerSecond(mbps);
  bool changed = m_limit.Limiter->Rate() != rate;
  if (!m_limit.StateFile.empty()) {
    if (m_limitIsDefault) {
      DownloadLimit::Clear(m_limit.StateFile);
    } else if (changed || DownloadLimit::Read(m_limit.StateFile)) {
      // An untouched limit stays unstored, so that a later change of the configured one still counts.
      DownloadLimit::Write(m_limit.StateFile, m_limitMBps);
    }
  }
  if (!changed) return;
  m_limit.Limiter->SetRate(rate);
  m_log("[launcher] opções: limite de download " +
        (mbps > 0 ? fmt::format("{:g} MB/s", mbps) : std::string("desligado")));
}

std::int32_t OptionsView::RowMBps(double mbps) {
  if (!(mbps > 0)) return 0;
  return std::max(1, static_cast<std::int32_t>(std::lround(std::min(mbps, 1e9))));
}

void OptionsView::Cancel() {
  m_log("[launcher] opções: fechadas sem salvar");
  Close();
}

void OptionsView::Reset() {
  m_fullscreen = false;
  m_fullscreenMode = 1;
  m_size.reset();
  m_limitMBps = RowMBps(m_limit.ConfiguredMBps);
  m_limitIsDefault = true;
  Render();
}

void OptionsView::Close() {
  hide();
  if (m_closed) m_closed();
}

std::string OptionsView::SizeLog(const std::optional<Size2>& size) { return size ? size->ToString() : "default"; }

std::string OptionsView::SizeText(Size2 size) { return std::to_string(size.W) + " × " + std::to_string(size.H); }

std::vector<Size2> OptionsView::MonitorModes() const {
  static std::once_flag once;
  static std::vector<Size2> modes;
  std::call_once(once, [this] { modes = ReadMonitorModes(PlatformModes(), m_log); });
  return modes;
}

std::vector<Size2> OptionsView::ReadMonitorModes(const ModeSource& source, const LogSink& log) {
  std::vector<Size2> sizes;
  try {
    for (int index = 0;; ++index) {
      std::optional<platform::DisplayMode> mode = source(index);
      if (!mode) break;
      Size2 size{mode->Width, mode->Height};
      if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
  } catch (const std::exception& error) {
    if (log) log("[launcher] opções: modos do monitor: " + std::string(error.what()));
  }
  return sizes;
}

std::vector<OptionsView::Row> OptionsView::Rows(const LauncherTexts& texts, Size2 screen,
                                                const std::vector<Size2>& monitorModes,
                                                const std::optional<Size2>& size, bool fullscreen) {
  std::vector<Row> rows;
  for (Size2 choice : GameSettings::Choices(screen, monitorModes, size)) {
    std::vector<std::string> parts{GameSettings::Aspect(choice)};
    if (choice == Size2{1280, 720}) parts.push_back(texts.OptionsTagDefault());
    if (choice == screen) parts.push_back(texts.OptionsTagMonitor());
    rows.push_back({choice, SizeText(choice), Join(parts, " · "), size == choice, !fullscreen});
  }
  return rows;
}

void OptionsView::SetZoom(double zoom) {
  if (zoom <= 0 || zoom == m_zoom) return;
  m_zoom = zoom;
  StyleCard();
  Render();
}

void OptionsView::Render() {
  if (isHidden()) return;
  const LauncherTexts& texts = m_texts();
  int previousScroll = m_list ? m_list->verticalScrollBar()->value() : 0;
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
  PlaceCard();
  ScrollToSelected(previousScroll);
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
  Units u{m_zoom};
  m_card->SetBackground(kCard);
  m_card->SetCornerRadius(u.F(8));
  m_card->SetBorderBrush(kCardBorder);
  m_card->SetBorderThickness(std::max(1, u(1)));
  BoxShadow shadow = Style::Shadow(18, 0.6);
  shadow.Blur = u.F(shadow.Blur);
  m_card->SetShadow(shadow);
  m_card->SetPadding(u.M(22, 16, 22, 20));
}

QWidget* OptionsView::BuildContent(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* content = Style::VBox(u(10));
  QBoxLayout* stack = BoxLayoutOf(content);
  stack->addWidget(BuildHeader(texts));
  stack->addSpacing(u(4));
  stack->addWidget(Heading(u, texts.OptionsDisplay()));
  stack->addWidget(BuildFullscreenCheck(texts));
  stack->addWidget(BuildSegments(texts));
  stack->addWidget(Heading(u, texts.OptionsResolution()));
  std::string hint = m_fullscreen ? texts.OptionsFullscreenHint(SizeText(m_screenSize())) : texts.OptionsWindowHint();
  stack->addWidget(Paragraph(u, hint, 13));
  stack->addWidget(BuildResolutionList(texts), 1);
  stack->addWidget(Paragraph(u, texts.OptionsNote(), 12));
  stack->addWidget(Heading(u, texts.OptionsDownloadLimit()));
  stack->addWidget(BuildDownloadLimit(texts));
  stack->addWidget(BuildButtons(texts));
  return content;
}

QWidget* OptionsView::BuildHeader(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* block = Style::VBox(u(14));
  auto* header = Style::HBox(u(10));
  header->layout()->addWidget(Style::Icon("settings", u.F(18), Style::Accent));
  auto* title = Style::Label(ToQt(texts.OptionsTitle()), u.F(16), Style::White, 600, TextTrim::Ellipsis);
  title->setObjectName("optionsTitle");
  BoxLayoutOf(header)->addWidget(title, 1);
  ClickPanel* close = MakePanel(u, Style::Clear, Style::Clear, kFieldHover, Style::Clear, 6, u.M(4, 4, 4, 4));
  close->setObjectName("closeButton");
  close->setFixedSize(u(26), u(26));
  close->setToolTip(ToQt(texts.OptionsClose()));
  close->layout()->addWidget(Style::Icon("close", u.F(18), Style::Text));
  connect(close, &ClickPanel::Pressed, this, &OptionsView::Cancel);
  header->layout()->addWidget(close);
  block->layout()->addWidget(header);
  auto* rule = Style::Box(kFieldBorder);
  rule->setFixedHeight(std::max(1, u(1)));
  block->layout()->addWidget(rule);
  return block;
}

QWidget* OptionsView::BuildFullscreenCheck(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* check = MakePanel(u, Style::Clear, Style::Clear, kField, Style::Clear, 6, u.M(6, 4, 6, 4));
  check->setObjectName("fullscreenCheck");
  check->layout()->addWidget(new Mark(u, Mark::Shape::Square, m_fullscreen, false));
  check->layout()->addWidget(
      Style::Label(ToQt(texts.OptionsFullscreen()), u.F(14), Style::Text, m_fullscreen ? 600 : 400));
  BoxLayoutOf(check)->addStretch(1);
  connect(check, &ClickPanel::Pressed, this, [this] { SetFullscreen(!m_fullscreen); });
  return check;
}

QWidget* OptionsView::BuildSegments(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* row = Style::HBox(u(4));
  struct Segment {
    int Mode;
    const std::string& Text;
    const char* Name;
  };
  for (const Segment& segment : {Segment{1, texts.OptionsBorderless(), "borderlessSegment"},
                                 Segment{2, texts.OptionsExclusive(), "exclusiveSegment"}}) {
    bool selected = segment.Mode == m_fullscreenMode;
    bool enabled = m_fullscreen;
    QColor background = selected ? (enabled ? kChosen : kChosenDim) : kField;
    QColor border = selected ? (enabled ? kChosenBorder : kChosenDimBorder) : kFieldBorder;
    ClickPanel* panel = MakePanel(u, background, border, selected ? kChosenHover : kFieldHover,
                                  selected ? kChosenBorder : kFieldHoverBorder, 6, u.M(10, 0, 10, 0));
    panel->setObjectName(segment.Name);
    panel->setFixedHeight(u(34));
    QColor textColour = !enabled ? kDimText : (selected ? Style::White : Style::Text);
    auto* label = Style::Label(ToQt(segment.Text), u.F(13), textColour, selected ? 600 : 400, TextTrim::Ellipsis);
    label->setAlignment(Qt::AlignCenter);
    panel->layout()->addWidget(label);
    panel->SetDisabled(!enabled);
    int mode = segment.Mode;
    connect(panel, &ClickPanel::Pressed, this, [this, mode] { SetFullscreenMode(mode); });
    BoxLayoutOf(row)->addWidget(panel, 1);
  }
  return row;
}

QWidget* OptionsView::BuildResolutionList(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* frame = Style::Box(kListBackground, u.F(6), kFieldBorder, std::max(1, u(1)));
  frame->setObjectName("resolutionFrame");
  frame->SetPadding(u.M(4, 4, 4, 4));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);

  auto* column = Style::VBox(u(kRowSpacing));
  m_selectedRow = nullptr;
  std::vector<Row> rows = Rows(texts, m_screenSize(), MonitorModes(), m_size, m_fullscreen);
  for (const Row& row : rows) {
    bool dim = !row.Enabled;
    QColor background = row.Selected ? (dim ? kChosenDim : kChosen) : Style::Clear;
    QColor border = row.Selected ? (dim ? kChosenDimBorder : kChosenBorder) : Style::Clear;
    ClickPanel* panel = MakePanel(u, background, border, row.Selected ? kChosenHover : kFieldHover,
                                  row.Selected ? kChosenBorder : kFieldHoverBorder, 5, u.M(12, 0, 12, 0));
    panel->setObjectName("resolutionRow");
    panel->setFixedHeight(u(kRowHeight));
    panel->layout()->addWidget(new Mark(u, Mark::Shape::Round, row.Selected, dim));
    QColor sizeColour = dim ? kDimText : (row.Selected ? Style::White : Style::Text);
    panel->layout()->addWidget(Style::Label(ToQt(row.Text), u.F(14), sizeColour, 600));
    BoxLayoutOf(panel)->addStretch(1);
    QColor detailColour = dim ? kDimText : (row.Selected ? Style::Soft : Style::Muted);
    auto* detail = Style::Label(ToQt(row.Detail), u.F(12), detailColour, 400);
    detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->layout()->addWidget(detail);
    panel->SetDisabled(dim);
    Size2 size = row.Size;
    connect(panel, &ClickPanel::Pressed, this, [this, size] { SetSize(size); });
    column->layout()->addWidget(panel);
    if (row.Selected) m_selectedRow = panel;
  }

  int count = static_cast<int>(rows.size());
  int contentHeight = count * u(kRowHeight) + std::max(0, count - 1) * u(kRowSpacing);
  auto* scroll = new ListScroll(std::min(contentHeight, u(kListMaxHeight)));
  scroll->setObjectName("resolutionList");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->verticalScrollBar()->setStyleSheet(
      QString("QScrollBar:vertical { background: transparent; width: %1px; margin: %2px 0 %2px %3px; }"
              "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: %4px;"
              " min-height: %5px; }"
              "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 100); }"
              "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
              "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
          .arg(u(10))
          .arg(u(2))
          .arg(u(4))
          .arg(u(3))
          .arg(u(24)));
  scroll->setWidget(column);
  column->setAutoFillBackground(false);
  scroll->setMinimumHeight(std::min(contentHeight, u(2 * kRowHeight + kRowSpacing)));
  scroll->setMaximumHeight(std::min(contentHeight, u(kListMaxHeight)));
  frameLayout->addWidget(scroll);
  m_list = scroll;
  return frame;
}

QWidget* OptionsView::BuildDownloadLimit(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* row = Style::HBox(u(4));
  row->setObjectName("downloadLimit");
  for (std::int32_t mbps : DownloadLimit::kChoices) {
    bool selected = mbps == m_limitMBps;
    ClickPanel* panel = MakePanel(u, selected ? kChosen : kField, selected ? kChosenBorder : kFieldBorder,
                                  selected ? kChosenHover : kFieldHover, selected ? kChosenBorder : kFieldHoverBorder,
                                  6, u.M(6, 0, 6, 0));
    panel->setObjectName("downloadLimitSegment");
    panel->setProperty("mbps", mbps);
    panel->setFixedHeight(u(30));
    std::string text = mbps > 0 ? std::to_string(mbps) : texts.OptionsDownloadOff();
    auto* label = Style::Label(ToQt(text), u.F(13), selected ? Style::White : Style::Text, selected ? 600 : 400,
                               TextTrim::Ellipsis);
    label->setAlignment(Qt::AlignCenter);
    panel->layout()->addWidget(label);
    connect(panel, &ClickPanel::Pressed, this, [this, mbps] { SetDownloadLimit(mbps); });
    // "No limit" takes more room than a number in every language.
    BoxLayoutOf(row)->addWidget(panel, mbps > 0 ? 2 : 3);
  }
  return row;
}

QWidget* OptionsView::BuildButtons(const LauncherTexts& texts) {
  Units u{m_zoom};
  auto* row = Style::HBox(u(8));
  QBoxLayout* layout = BoxLayoutOf(row);
  layout->setContentsMargins(u.M(0, 4, 0, 0));
  ClickPanel* reset = PlainButton(u, texts.OptionsReset(), "resetButton");
  connect(reset, &ClickPanel::Pressed, this, &OptionsView::Reset);
  layout->addWidget(reset);
  layout->addStretch(1);
  ClickPanel* cancel = PlainButton(u, texts.OptionsCancel(), "cancelButton");
  connect(cancel, &ClickPanel::Pressed, this, &OptionsView::Cancel);
  layout->addWidget(cancel);
  ClickPanel* save = SaveButton(u, texts.OptionsSave());
  connect(save, &ClickPanel::Pressed, this, &OptionsView::Save);
  layout->addWidget(save);
  return row;
}

void OptionsView::ScrollToSelected(int previousScroll) {
  if (!m_list) return;
  m_list->verticalScrollBar()->setValue(previousScroll);
  if (m_selectedRow) m_list->ensureWidgetVisible(m_selectedRow, 0, Units{m_zoom}(kRowHeight / 2));
}

void OptionsView::PlaceCard() {
  Units u{m_zoom};
  int margin = u(kCardMargin);
  int width = std::max(0, std::min(u(kCardWidth), this->width() - 2 * margin));
  m_card->layout()->activate();
  int wanted = m_card->heightForWidth(width);
  if (wanted < 0) wanted = m_card->sizeHint().height();
  int height = std::max(0, std::min(wanted, this->height() - 2 * margin));
  m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  m_card->layout()->activate();
}

bool OptionsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  } else if (watched == m_card) {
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

bool OptionsView::focusNextPrevChild(bool next) {
  // While open, Tab must not move the focus to the main view under the overlay.
  return IsOpen() || QWidget::focusNextPrevChild(next);
}

void OptionsView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void OptionsView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void OptionsView::wheelEvent(QWheelEvent* event) { event->accept(); }

void OptionsView::resizeEvent(QResizeEvent*) {
  if (!isHidden()) PlaceCard();
}

void OptionsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Style::Scrim);
}

}  // namespace vellmar
