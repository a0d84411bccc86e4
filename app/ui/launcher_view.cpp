#include "ui/launcher_view.h"

#include <fmt/format.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "base/text.h"
#include "program.h"
#include "texts/launcher_news.h"
#include "ui/border_box.h"
#include "ui/click_panel.h"
#include "ui/cover_image.h"
#include "ui/gradient_box.h"
#include "ui/launcher_controller.h"
#include "ui/options_view.h"
#include "ui/style.h"
#include "ui/svg.h"
#include "ui/text_block.h"
#include "ui/vector_image_view.h"

namespace vellmar {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QColor WhiteAlpha(int alpha) { return QColor(255, 255, 255, alpha); }

QColor Hex(const std::string& hex, int alpha = 255) {
  QColor colour(QString::fromStdString(hex));
  colour.setAlpha(alpha);
  return colour;
}

/// The two veils over the background picture: a darkening towards the bottom and a red glow in
/// the top left corner.
class Veil : public QWidget {
 public:
  explicit Veil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient dark(0, 0, 0, height());
    dark.setColorAt(0, QColor(0x0b, 0, 0, 51));
    dark.setColorAt(0.55, QColor(0x0b, 0, 0, 89));
    dark.setColorAt(1, QColor(0x0b, 0, 0, 235));
    painter.fillRect(rect(), dark);
    // A radial gradient of radius 0.55 of each side: a circle stretched by the painter.
    painter.save();
    painter.translate(0.15 * width(), 0);
    painter.scale(0.55 * width(), 0.55 * height());
    QRadialGradient glow(QPointF(0, 0), 1.0);
    glow.setColorAt(0, QColor(0xe7, 0, 0, 36));
    glow.setColorAt(1, QColor(0xe7, 0, 0, 0));
    painter.fillRect(QRectF(-0.15 / 0.55, 0, 1 / 0.55, 1 / 0.55), glow);
    painter.restore();
  }
};

/// A bitmap scaled uniformly into its rectangle; lets the pointer through.
class Picture : public QWidget {
 public:
  Picture(QPixmap pixmap, QWidget* parent) : QWidget(parent), m_pixmap(std::move(pixmap)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  std::optional<double> Aspect() const {
    if (m_pixmap.isNull() || m_pixmap.height() == 0) return std::nullopt;
    return static_cast<double>(m_pixmap.width()) / m_pixmap.height();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_pixmap.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF size = QSizeF(m_pixmap.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_pixmap,
                       QRectF(m_pixmap.rect()));
  }

 private:
  QPixmap m_pixmap;
};

BorderBox* Look(const QColor& background, double radius, std::optional<QColor> border = std::nullopt,
                double thickness = 1) {
  return Style::Box(background, radius, border, thickness);
}

void ClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* child = item->layout()) ClearLayout(child);
    delete item;
  }
}

}  // namespace

LauncherView::LauncherView(LauncherController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_zoom(MainLayout::ZoomOf(1280, 720, 1)) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Style::Background);
  setPalette(palette);
  m_background = new CoverImage(Style::Bitmap("background.jpg"), this);
  m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_veil = new Veil(this);
  Build();
  m_options = new OptionsView(
      m_controller.GetSession().Settings, [this]() -> const LauncherTexts& { return m_controller.Texts(); },
      [this] { return ScreenSize(); }, [this](const std::string& line) { m_controller.Log(line); }, this);
  m_options->hide();
}

LauncherView::~LauncherView() = default;

int LauncherView::D(double units) const { return static_cast<int>(std::lround(units * m_zoom.Z)); }

void LauncherView::Build() {
  m_root = new QWidget(this);
  auto* column = new QVBoxLayout(m_root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  BuildNav();
  column->addWidget(m_nav);
  column->addWidget(BuildHero(), 1);
  column->addWidget(BuildBottom());
  BuildPills();
  m_root->show();
}

void LauncherView::BuildNav() {
  m_nav = Style::Box(QColor(0, 0, 0, 140));
  auto* outer = new QVBoxLayout(m_nav);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* band = new QWidget;
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(D(28), D(8), D(28), D(8));
  m_navRow = new QWidget;
  m_navRow->setMaximumWidth(D(1100));
  auto* row = new QHBoxLayout(m_navRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(D(6));
  bandLayout->addWidget(m_navRow);
  outer->addWidget(band);
  auto* line = Style::Box(WhiteAlpha(15));
  line->setFixedHeight(1);
  outer->addWidget(line);

  const LauncherConfig& config = m_controller.GetSession().Config;
  m_navEntries.clear();
  for (const SiteLink& link : LauncherNews::Links(config.SiteUrl, config.DiscordUrl)) {
    bool discord = link.Id == SiteLinkId::Discord;
    std::string icon = link.Id == SiteLinkId::Site       ? "home"
                       : link.Id == SiteLinkId::Register ? "register"
                       : link.Id == SiteLinkId::Ranking  ? "ranking"
                                                         : "discord";
    std::optional<QColor> tint = discord ? std::optional(Hex("#8c95ff")) : std::nullopt;
    std::unique_ptr<BorderBox> normal(Look(Style::Clear, F(12)));
    std::unique_ptr<BorderBox> hover(Look(WhiteAlpha(18), F(12)));
    auto* entry = new ClickPanel(*normal, *hover);
    entry->setMinimumWidth(D(120));
    entry->SetPadding(QMargins(D(8), D(8), D(8), D(8)));
    entry->setToolTip(Q(link.Url));
    entry->setProperty("link", static_cast<int>(link.Id));
    auto* content = new QVBoxLayout(entry);
    content->setSpacing(D(2));
    content->setContentsMargins(D(8), D(6), D(8), D(6));
    auto* top = new QHBoxLayout;
    top->setSpacing(D(6));
    top->addStretch();
    VectorImageView* image = Style::Icon(icon, F(18), tint);
    top->addWidget(image);
    TextBlock* title = Style::Label("", F(16), Style::White, 600);
    title->setObjectName("title");
    top->addWidget(title);
    top->addStretch();
    content->addLayout(top);
    TextBlock* subtitle = Style::Label("", F(12), Style::Muted, 400, TextTrim::Ellipsis);
    subtitle->setObjectName("subtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    content->addWidget(subtitle);
    if (!discord) {
      QObject::connect(entry, &ClickPanel::HoverChanged, image, [image, icon](bool hovered) {
        image->SetImage(Svg::Image("icons/" + icon + ".svg", hovered ? std::optional(Style::Accent) : std::nullopt));
      });
    }
    std::string url = link.Url;
    QObject::connect(entry, &ClickPanel::Pressed, this, [this, url] { OpenExternal(url); });
    row->addWidget(entry, 1);
    m_navEntries.push_back(entry);
  }
}

QWidget* LauncherView::BuildHero() {
  m_hero = new QWidget;
  m_hero->installEventFilter(this);
  m_logo = new Picture(Style::Bitmap("vellmar-logo.png"), m_hero);
  m_newsPanel = Style::Box(QColor(16, 5, 5, 222), F(8), WhiteAlpha(20));
  m_newsPanel->setParent(m_hero);
  m_newsPanel->SetShadow(Style::Shadow(F(14), 0.45));
  auto* panel = new QVBoxLayout(m_newsPanel);
  panel->setContentsMargins(1, 1, 1, 1);
  panel->setSpacing(0);
  m_newsHeader = new QWidget;
  auto* header = new QHBoxLayout(m_newsHeader);
  header->setContentsMargins(D(16), D(12), D(16), D(10));
  header->setSpacing(D(8));
  header->addWidget(Style::Icon("news", F(18), Style::Accent));
  m_newsTitle = Style::Label("", F(16), Style::White, 600, TextTrim::Ellipsis);
  header->addWidget(m_newsTitle, 1);
  panel->addWidget(m_newsHeader);
  m_newsScroll = new QScrollArea;
  m_newsScroll->setFrameShape(QFrame::NoFrame);
  m_newsScroll->setWidgetResizable(true);
  m_newsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_newsScroll->setStyleSheet(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { width: 6px; background: transparent; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
  m_newsList = new QWidget;
  auto* list = new QVBoxLayout(m_newsList);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  list->setSizeConstraint(QLayout::SetMinAndMaxSize);
  m_newsScroll->setWidget(m_newsList);
  panel->addWidget(m_newsScroll, 1);
  return m_hero;
}

QWidget* LauncherView::BuildBottom() {
  m_bottom = new QWidget;
  auto* margins = new QHBoxLayout(m_bottom);
  margins->setContentsMargins(D(28), 0, D(28), D(20));
  m_status = Style::Box(QColor(16, 5, 5, 230), F(8), WhiteAlpha(22));
  m_status->SetShadow(Style::Shadow(F(14), 0.45));
  m_status->SetPadding(QMargins(D(20), D(16), D(20), D(16)));
  margins->addWidget(m_status);
  auto* row = new QHBoxLayout(m_status);
  row->setSpacing(0);

  auto* statusColumn = new QVBoxLayout;
  statusColumn->setSpacing(D(4));
  m_updateLine = Style::Label("", F(14), Style::Muted, 400, TextTrim::Ellipsis);
  m_assetsLine = Style::Label("", F(14), Style::Text, 400, TextTrim::Ellipsis);
  statusColumn->addWidget(m_updateLine);
  statusColumn->addWidget(m_assetsLine);
  statusColumn->addSpacing(D(8) - D(4));
  m_track = Style::Box(WhiteAlpha(20), F(4));
  m_track->setFixedHeight(D(8));
  m_bar = new GradientBox(Hex("#b71c1c"), Hex("#e70000"), Hex("#ff6d00"), 0.45, 90, F(4), m_track);
  m_bar->hide();
  m_track->installEventFilter(this);
  statusColumn->addWidget(m_track);
  statusColumn->addSpacing(D(6) - D(4));
  auto* lastRow = new QHBoxLayout;
  lastRow->setSpacing(0);
  m_assetsLine2 = Style::Label("", F(12), Style::Muted, 400, TextTrim::Ellipsis);
  lastRow->addWidget(m_assetsLine2, 1);
  lastRow->addSpacing(D(12));
  m_footer = Style::Label("", F(11), Style::Muted);
  lastRow->addWidget(m_footer);
  statusColumn->addLayout(lastRow);
  row->addLayout(statusColumn, 1);

  row->addSpacing(D(24));
  m_games = new QWidget;
  m_games->setFixedWidth(D(170));
  auto* games = new QVBoxLayout(m_games);
  games->setContentsMargins(0, 0, 0, 0);
  games->setSpacing(D(4));
  row->addWidget(m_games, 0, Qt::AlignVCenter);
  row->addSpacing(D(24));
  BuildPlay();
  row->addWidget(m_play, 0, Qt::AlignVCenter);
  return m_bottom;
}

void LauncherView::BuildPlay() {
  std::unique_ptr<BorderBox> clear(Look(Style::Clear, F(12)));
  m_play = new ClickPanel(*clear, *clear);
  m_play->setFixedSize(D(300), D(72));
  m_playFill = new GradientBox(Hex("#8e0000"), Hex("#e70000"), Hex("#ff6d00"), 0.45, 135, F(12), m_play);
  m_playFill->setGeometry(0, 0, D(300), D(72));
  auto* content = new QHBoxLayout(m_play);
  content->setContentsMargins(D(12), D(12), D(16), D(12));
  content->setSpacing(D(10));
  auto* badge = new GradientBox(Hex("#ffe082"), Hex("#ffb300"), Hex("#ff8f00"), 0.55, 135, F(10));
  badge->setFixedSize(D(48), D(48));
  auto* badgeLayout = new QHBoxLayout(badge);
  badgeLayout->setContentsMargins(0, 0, 0, 0);
  badgeLayout->addWidget(Style::Icon("gamepad", F(28), Hex("#3e1a00")), 0, Qt::AlignCenter);
  content->addWidget(badge);
  content->addWidget(Style::Icon("play", F(22), Style::White));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  m_playLabel = Style::Label("", F(22), Style::White, 800, TextTrim::Ellipsis);
  auto* shadow = new QGraphicsDropShadowEffect(m_playLabel);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setOffset(0, F(1));
  shadow->setBlurRadius(F(2));
  m_playLabel->setGraphicsEffect(shadow);
  m_playSub = Style::Label("", F(12), QColor(255, 255, 255, 220), 400, TextTrim::Ellipsis);
  texts->addWidget(m_playLabel);
  texts->addWidget(m_playSub);
  content->addLayout(texts, 1);
  QObject::connect(m_play, &ClickPanel::HoverChanged, this, [this](bool) { ApplyPlayFilter(); });
  QObject::connect(m_play, &ClickPanel::Pressed, this, [this] { m_controller.OnPlayClick(); });
}

ClickPanel* LauncherView::Pill(double left, double right) {
  std::unique_ptr<BorderBox> normal(Look(WhiteAlpha(10), F(17), WhiteAlpha(26), 1));
  std::unique_ptr<BorderBox> hover(Look(Hex("#e70000", 33), F(17), Hex("#e70000", 89), 1));
  auto* pill = new ClickPanel(*normal, *hover, this);
  pill->SetPadding(QMargins(D(left), 0, D(right), 0));
  pill->setFixedHeight(D(34));
  return pill;
}

void LauncherView::BuildPills() {
  m_languagePill = Pill(10, 8);
  auto* language = new QHBoxLayout(m_languagePill);
  language->setSpacing(D(8));
  QObject::connect(m_languagePill, &ClickPanel::Pressed, this, [this] {
    m_dropDown->setVisible(!m_dropDown->isVisible());
    m_dropDown->raise();
  });
  m_settingsPill = Pill(12, 14);
  auto* settings = new QHBoxLayout(m_settingsPill);
  settings->setSpacing(D(8));
  settings->addWidget(Style::Icon("settings", F(18), Style::White));
  m_settingsLabel = Style::Label("", F(13), Style::White, 600);
  settings->addWidget(m_settingsLabel);
  QObject::connect(m_settingsPill, &ClickPanel::Pressed, this, [this] {
    HideLanguageDropDown();
    m_options->setGeometry(rect());
    m_options->Open();
    m_options->raise();
  });
  m_dropDown = Style::Box(QColor(20, 6, 6, 245), F(8), WhiteAlpha(24));
  m_dropDown->setParent(this);
  m_dropDown->SetShadow(Style::Shadow(F(12), 0.6));
  m_dropDown->setMinimumWidth(D(190));
  auto* rows = new QVBoxLayout(m_dropDown);
  rows->setContentsMargins(D(6), D(6), D(6), D(6));
  rows->setSpacing(D(2));
  m_dropDown->hide();
  for (QWidget* widget : {static_cast<QWidget*>(m_languagePill), static_cast<QWidget*>(m_settingsPill)}) widget->show();
}

void LauncherView::SetLine(TextBlock* label, const std::string& text, const char* style) {
  QString value = Q(text);
  if (label->text() != value) {
    label->setText(value);
    label->setToolTip(value);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, value.isEmpty());
  }
  std::string_view kind = style;
  QColor colour = kind == "error" ? Style::Soft : kind == "muted" ? Style::Muted : Style::Text;
  QPalette palette = label->palette();
  if (palette.color(QPalette::WindowText) != colour) {
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void LauncherView::SetBar(double fraction) {
  m_barFraction = std::clamp(fraction, 0.0, 1.0);
  LayoutBar();
}

void LauncherView::RenderUpdate() {
  const LauncherTexts& texts = m_controller.Texts();
  const std::optional<UpdateState>& state = m_controller.LastUpdate();
  if (!state || state->Kind == UpdateKind::Checking) return SetLine(m_updateLine, texts.UpdateChecking(), "muted");
  switch (state->Kind) {
    case UpdateKind::None: return SetLine(m_updateLine, texts.UpdateNone(), "muted");
    case UpdateKind::Available: return SetLine(m_updateLine, texts.UpdateAvailable(state->Version), "normal");
    case UpdateKind::Downloading:
      SetLine(m_updateLine,
              texts.UpdateDownloading(state->Version, fmt::format("{:.0f}", state->Percent),
                                      Mb(static_cast<std::int64_t>(state->BytesPerSecond))),
              "normal");
      return SetBar(state->Percent / 100);
    case UpdateKind::Ready: SetLine(m_updateLine, texts.UpdateReady(state->Version), "normal"); return SetBar(1);
    case UpdateKind::Error: return SetLine(m_updateLine, texts.UpdateError(state->Message), "error");
    case UpdateKind::Disabled:
      return SetLine(m_updateLine, texts.UpdateDisabled(state->Dev ? texts.UpdateDevReason() : texts.UpdateNoFeed()),
                     state->Dev ? "muted" : "error");
    case UpdateKind::Checking: break;
  }
}

void LauncherView::RenderAssets() {
  const LauncherTexts& texts = m_controller.Texts();
  if (const auto& error = m_controller.LaunchError())
    return SetLine(m_assetsLine, texts.PlayLaunchFailed(*error), "error");
  const AssetsView& assets = m_controller.Assets();
  bool game = assets.Step == ContentStep::Game;
  std::optional<SyncProgress> progress = m_controller.CurrentProgress();
  switch (assets.Kind) {
    case AssetsViewKind::Progress:
      if (progress) {
        std::string line;
        if (progress->Phase == "plan") {
          line = progress->ToFetch < 1 ? (game ? texts.GameChecking() : texts.AssetsUpToDate())
                                       : texts.AssetsPlanFetch(progress->ToFetch, Mb(progress->FetchBytes));
        } else {
          line = game ? texts.GameFetching(progress->Fetched, progress->ToFetch)
                      : texts.AssetsFetching(progress->Fetched, progress->ToFetch);
        }
        SetLine(m_assetsLine, line, "normal");
        std::string second = texts.AssetsBytes(Mb(progress->DownloadedBytes), Mb(progress->FetchBytes));
        if (progress->Failed >= 1) second += " · " + texts.AssetsFailures(progress->Failed);
        SetLine(m_assetsLine2, second, "muted");
        return SetBar(progress->FetchBytes < 1 ? 1.0
                                               : static_cast<double>(progress->DownloadedBytes) / progress->FetchBytes);
      }
      [[fallthrough]];
    case AssetsViewKind::Checking:
      return SetLine(m_assetsLine, game ? texts.GameChecking() : texts.AssetsChecking(), "muted");
    case AssetsViewKind::Done:
      SetLine(m_assetsLine, texts.AssetsDone(assets.Version), "muted");
      SetLine(m_assetsLine2, assets.Downloaded >= 1 ? texts.AssetsUpdated(assets.Downloaded) : "", "muted");
      return SetBar(1);
    case AssetsViewKind::Failed:
      SetLine(m_assetsLine, game ? texts.GameFailed(assets.Error) : texts.AssetsFailed(assets.Error), "error");
      return SetLine(m_assetsLine2, texts.AssetsRetryHint(), "muted");
    case AssetsViewKind::OfflineInstalled:
      return SetLine(m_assetsLine, texts.AssetsOfflineInstalled(assets.Version), "error");
    case AssetsViewKind::ListFailed:
      return SetLine(m_assetsLine, game ? texts.GameListFailed(assets.Error) : texts.AssetsListFailed(assets.Error),
                     "error");
    case AssetsViewKind::Dev: SetLine(m_assetsLine, texts.AssetsDevSkip(), "muted"); return SetBar(1);
  }
}

void LauncherView::RenderPlay() {
  const LauncherTexts& texts = m_controller.Texts();
  GateView gate = m_controller.Gate();
  std::string label, subtitle;
  switch (gate.Kind) {
    case GateKind::Checking:
      label = texts.GateCheckingLabel();
      subtitle = texts.GateCheckingSub();
      break;
    case GateKind::Updating:
      label = texts.GateUpdating();
      subtitle = gate.Percent ? fmt::format("{:.0f}% · v{}", *gate.Percent, gate.Version)
                              : texts.GateUpdatingSub(gate.Version);
      break;
    case GateKind::Restarting:
      label = texts.GateRestarting();
      subtitle = texts.GateRestartingSub(gate.Version);
      break;
    case GateKind::UpdateFailed:
      label = texts.RetryLabel();
      subtitle = texts.GateUpdateFailedSub();
      break;
    case GateKind::AssetsFailed:
      label = texts.RetryLabel();
      subtitle = texts.RetrySub();
      break;
    case GateKind::Play:
    case GateKind::AssetsPending:
      label = texts.PlayLabel();
      subtitle = texts.PlaySub();
      break;
  }
  if (m_controller.Starting()) {
    label = texts.GateStarting();
    subtitle = texts.GateStartingSub();
  }
  if (m_playLabel->text() != Q(label)) m_playLabel->setText(Q(label));
  if (m_playSub->text() != Q(subtitle)) m_playSub->setText(Q(subtitle));
  m_play->setToolTip(Q(label + " · " + subtitle));
  bool disabled = m_controller.Launching() || PlayGate::ActionOf(gate) == GateAction::None;
  if (m_play->Disabled() != disabled) m_play->SetDisabled(disabled);
  ApplyPlayFilter();
}

void LauncherView::ApplyPlayFilter() {
  if (m_play->Disabled()) {
    m_playFill->SetFilter(0.85, 0.7);
  } else {
    m_playFill->SetFilter(0, m_play->Hovered() ? 1.12 : 1.0);
  }
}

std::string LauncherView::VersionText() const {
  std::string version;
  if (auto installed = m_controller.LauncherInstalledVersion()) {
    version = *installed;
  } else {
    version = Program::InformationalVersion();
    if (ToLowerAscii(version).find("dev") == std::string::npos) version += " dev";
  }
  const LauncherTexts& texts = m_controller.Texts();
  std::string text = texts.FooterLauncher(version);
  if (auto game = GameVersionText()) return texts.FooterWithGame(text, *game);
  return text;
}

std::optional<std::string> LauncherView::GameVersionText() const {
  const LauncherTexts& texts = m_controller.Texts();
  ChosenGame choice = m_controller.Choice();
  const std::string& name = choice == ChosenGame::Classic ? texts.GameClassic() : texts.GameModern();
  std::optional<std::string> installed = m_controller.InstalledVersion(choice);
  std::optional<SyncProgress> progress = m_controller.CurrentProgress();
  if (m_controller.Assets().Kind == AssetsViewKind::Progress && m_controller.CurrentStep() == ContentStep::Game &&
      progress && progress->ToFetch > 0 && !progress->Version.empty() && progress->Version != installed) {
    return texts.FooterGameIncoming(name, progress->Version);
  }
  if (installed) return texts.FooterGame(name, *installed);
  if (auto channel = m_controller.ChannelVersion(choice)) return texts.FooterGame(name, *channel);
  return std::nullopt;
}

void LauncherView::RenderVersion() {
  std::string text = VersionText();
  if (text == m_versionText) return;
  m_versionText = text;
  m_footer->setText(Q(text));
}

ClickPanel* LauncherView::GameOption(const std::string& title, const std::string& subtitle, bool selected,
                                     bool disabled) {
  std::unique_ptr<BorderBox> normal(selected ? Look(Hex("#e70000", 46), F(8))
                                             : Look(WhiteAlpha(10), F(8), WhiteAlpha(26)));
  std::unique_ptr<BorderBox> hover(selected ? Look(Hex("#e70000", 46), F(8))
                                            : Look(WhiteAlpha(18), F(8), WhiteAlpha(26)));
  auto* option = new ClickPanel(*normal, *hover);
  option->SetDisabled(disabled);
  auto* row = new QHBoxLayout(option);
  row->setContentsMargins(selected ? 0 : D(11), D(6), D(10), D(6));
  row->setSpacing(selected ? D(9) : 0);
  if (selected) {
    auto* stripe = Style::Box(Style::Error);
    stripe->setFixedWidth(D(3));
    row->addWidget(stripe);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(Style::Label(Q(title), F(14), Style::White, 600, TextTrim::Ellipsis));
  texts->addWidget(Style::Label(Q(subtitle), F(11), Style::Muted, 400, TextTrim::Ellipsis));
  row->addLayout(texts, 1);
  return option;
}

void LauncherView::RenderGames() {
  const LauncherTexts& texts = m_controller.Texts();
  ClearLayout(m_games->layout());
  bool disabled = m_controller.Launching() || m_controller.Starting();
  m_games->setToolTip(Q(texts.GameTitle()));
  struct Option {
    ChosenGame Game;
    const std::string& Title;
    const std::string& Subtitle;
  } options[] = {{ChosenGame::Modern, texts.GameModern(), texts.GameModernSub()},
                 {ChosenGame::Classic, texts.GameClassic(), texts.GameClassicSub()}};
  for (const auto& option : options) {
    ClickPanel* panel = GameOption(option.Title, option.Subtitle, option.Game == m_controller.Choice(), disabled);
    ChosenGame game = option.Game;
    QObject::connect(panel, &ClickPanel::Pressed, this, [this, game] { m_controller.PickGame(game); });
    m_games->layout()->addWidget(panel);
  }
}

void LauncherView::RenderPicker() {
  const std::string& current = m_controller.Language();
  const LauncherTexts& texts = m_controller.Texts();
  auto* pill = static_cast<QHBoxLayout*>(m_languagePill->layout());
  ClearLayout(pill);
  pill->addWidget(Style::Flag(current));
  pill->addWidget(Style::Label(Q(texts.LanguageName()), F(13), Style::White, 600));
  pill->addWidget(Style::Icon("caret", F(18), QColor(255, 255, 255, 178)));
  m_languagePill->setToolTip(Q(texts.Language() + ": " + texts.LanguageName()));
  m_languagePill->adjustSize();

  ClearLayout(m_dropDown->layout());
  for (std::string_view code : LauncherTexts::Codes) {
    bool selected = code == current;
    std::unique_ptr<BorderBox> normal(Look(selected ? Hex("#e70000", 46) : Style::Clear, F(6)));
    std::unique_ptr<BorderBox> hover(Look(selected ? Hex("#e70000", 46) : WhiteAlpha(18), F(6)));
    auto* row = new ClickPanel(*normal, *hover);
    row->setFixedHeight(D(34));
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(D(10), 0, D(12), 0);
    content->setSpacing(D(10));
    content->addWidget(Style::Flag(std::string(code)));
    content->addWidget(Style::Label(Q(LauncherTexts::For(code).LanguageName()), F(13), Style::White, 600), 1);
    std::string chosen(code);
    QObject::connect(row, &ClickPanel::Pressed, this, [this, chosen] {
      HideLanguageDropDown();
      m_controller.PickLanguage(chosen);
    });
    m_dropDown->layout()->addWidget(row);
  }
  m_dropDown->adjustSize();
  PlaceToggles();
}

QWidget* LauncherView::Chip(const NewsItem& item) {
  auto* chip = Style::Box(Hex(item.Color), F(4));
  chip->SetPadding(QMargins(D(8), D(1), D(8), D(1)));
  chip->setMaximumWidth(D(160));
  auto* layout = new QHBoxLayout(chip);
  const std::string& tag = LauncherTexts::NewsTag(m_controller.Texts(), item.TypeId);
  layout->addWidget(Style::Label(Q(tag), F(11), Style::White, 600, TextTrim::Ellipsis));
  chip->setToolTip(Q(tag));
  return chip;
}

QWidget* LauncherView::Date(const NewsItem& item) {
  QWidget* row = Style::HBox(D(4));
  auto* effect = new QGraphicsOpacityEffect(row);
  effect->setOpacity(0.65);
  row->setGraphicsEffect(effect);
  row->layout()->addWidget(Style::Icon("event", F(13), Style::Text));
  row->layout()->addWidget(
      Style::Label(Q(LauncherNews::FormatDate(item.Date, m_controller.Language())), F(12), Style::Text));
  return row;
}

QWidget* LauncherView::Featured(const NewsItem& item) {
  std::unique_ptr<BorderBox> normal(Look(WhiteAlpha(9), 0));
  std::unique_ptr<BorderBox> hover(Look(WhiteAlpha(18), 0));
  auto* panel = new ClickPanel(*normal, *hover);
  panel->setToolTip(Q(item.Url));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, D(14), 0);
  row->setSpacing(D(12));
  auto* stripe = Style::Box(Hex(item.Color));
  stripe->setFixedWidth(D(4));
  row->addWidget(stripe);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, D(12), 0, D(12));
  column->setSpacing(D(4));
  auto* meta = new QHBoxLayout;
  meta->setSpacing(D(8));
  meta->addWidget(Chip(item));
  meta->addWidget(Date(item));
  meta->addStretch();
  column->addLayout(meta);
  column->addWidget(Style::Label(Q(item.Title), F(18), Style::White, 700, TextTrim::Ellipsis));
  row->addLayout(column, 1);
  VectorImageView* chevron = Style::Icon("chevron", F(20), Style::White);
  chevron->SetOpacity(0.5);
  row->addWidget(chevron);
  std::string url = item.Url;
  QObject::connect(panel, &ClickPanel::Pressed, this, [this, url] { OpenExternal(url); });
  return panel;
}

QWidget* LauncherView::Row(const NewsItem& item, bool last) {
  std::unique_ptr<BorderBox> normal(Look(Style::Clear, 0));
  std::unique_ptr<BorderBox> hover(Look(WhiteAlpha(13), 0));
  auto* panel = new ClickPanel(*normal, *hover);
  panel->setToolTip(Q(item.Url));
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(D(16), D(9), D(14), D(9));
  row->setSpacing(D(12));
  auto* dot = Style::Box(Hex(item.Color), F(4));
  dot->setFixedSize(D(7), D(7));
  row->addWidget(dot, 0, Qt::AlignVCenter);
  auto* meta = new QVBoxLayout;
  meta->setSpacing(D(2));
  meta->addWidget(Chip(item), 0, Qt::AlignLeft);
  meta->addWidget(Date(item));
  auto* metaBox = new QWidget;
  metaBox->setLayout(meta);
  meta->setContentsMargins(0, 0, 0, 0);
  metaBox->setFixedWidth(D(96));
  row->addWidget(metaBox);
  TextBlock* title = Style::Label(Q(item.Title), F(14), Style::Text, 400, TextTrim::Ellipsis);
  title->setMinimumWidth(D(60));
  row->addWidget(title, 1);
  VectorImageView* chevron = Style::Icon("chevron", F(20), Style::White);
  chevron->SetOpacity(0.5);
  row->addWidget(chevron);
  outer->addLayout(row);
  if (!last) {
    auto* line = Style::Box(WhiteAlpha(14));
    line->setFixedHeight(1);
    outer->addWidget(line);
  }
  std::string url = item.Url;
  QObject::connect(panel, &ClickPanel::Pressed, this, [this, url] { OpenExternal(url); });
  return panel;
}

void LauncherView::RenderNews() {
  QLayout* list = m_newsList->layout();
  ClearLayout(list);
  const auto& news = m_controller.News();
  if (news && !news->empty()) {
    for (std::size_t i = 0; i < news->size(); ++i) {
      list->addWidget(i == 0 ? Featured((*news)[i]) : Row((*news)[i], i + 1 == news->size()));
    }
  } else {
    const LauncherTexts& texts = m_controller.Texts();
    TextBlock* label = Style::Label(Q(news ? texts.NewsEmpty() : texts.NewsLoading()), F(14), WhiteAlpha(178));
    label->setContentsMargins(D(16), D(20), D(16), D(20));
    list->addWidget(label);
  }
  QTimer::singleShot(0, this, [this] { LayoutHero(); });
}

void LauncherView::RenderTexts() {
  const LauncherTexts& texts = m_controller.Texts();
  if (window()) window()->setWindowTitle(Q(texts.AppTitle()));
  for (BorderBox* entry : m_navEntries) {
    auto id = static_cast<SiteLinkId>(entry->property("link").toInt());
    std::pair<std::string, std::string> words =
        id == SiteLinkId::Site       ? std::pair(texts.NavSiteTitle(), texts.NavSiteSub())
        : id == SiteLinkId::Register ? std::pair(texts.NavRegisterTitle(), texts.NavRegisterSub())
        : id == SiteLinkId::Ranking  ? std::pair(texts.NavRankingTitle(), texts.NavRankingSub())
                                     : std::pair(texts.NavDiscordTitle(), texts.NavDiscordSub());
    entry->findChild<TextBlock*>("title")->setText(Q(words.first));
    entry->findChild<TextBlock*>("subtitle")->setText(Q(words.second));
  }
  m_newsTitle->setText(Q(texts.NewsTitle()));
  m_settingsLabel->setText(Q(texts.Options()));
  m_settingsPill->setToolTip(Q(texts.OptionsTitle()));
  m_settingsPill->adjustSize();
  m_versionText.clear();
  RenderVersion();
  m_options->Render();
  RenderGames();
  RenderUpdate();
  RenderAssets();
  RenderNews();
  RenderPicker();
  RenderPlay();
}

void LauncherView::LayoutAll() {
  if (width() < 1 || height() < 1) return;
  double scaling = windowHandle() ? windowHandle()->devicePixelRatio() : 1.0;
  MainLayout::Zoom zoom = MainLayout::ZoomOf(width(), height(), scaling);
  if (zoom.Z != m_zoom.Z) {
    // Sizes are built in for one zoom: a new zoom builds the tree again.
    m_zoom = zoom;
    delete m_root;
    delete m_languagePill;
    delete m_settingsPill;
    delete m_dropDown;
    Build();
    RenderTexts();
  }
  m_zoom = zoom;
  m_background->setGeometry(rect());
  m_background->SetTop(zoom.Z * 40);
  m_veil->setGeometry(rect());
  m_root->setGeometry(rect());
  double navPad = MainLayout::NavPaddingX(zoom.Width);
  m_navRow->parentWidget()->layout()->setContentsMargins(D(navPad), D(8), D(navPad), D(8));
  for (BorderBox* entry : m_navEntries) {
    int pad = D(zoom.Compact ? 6 : 8);
    entry->layout()->setContentsMargins(D(8), pad, D(8), pad);
  }
  double margin = MainLayout::PanelMarginX(zoom.Width);
  m_bottom->layout()->setContentsMargins(D(margin), 0, D(margin), D(zoom.Compact ? 14 : 20));
  m_status->SetPadding(zoom.Compact ? QMargins(D(16), D(12), D(16), D(12)) : QMargins(D(20), D(16), D(20), D(16)));
  m_root->layout()->activate();
  LayoutHero();
  LayoutBar();
  PlaceToggles();
  m_options->SetZoom(zoom.Z);
}

void LauncherView::LayoutHero() {
  double w = m_hero->width() / m_zoom.Z;
  double h = m_hero->height() / m_zoom.Z;
  if (w < 1) return;
  double header = m_newsHeader->sizeHint().height() / m_zoom.Z;
  int panelWidth = D(MainLayout::NewsWidth(w));
  double listDesired = m_newsList->layout()->heightForWidth(panelWidth - 2);
  if (listDesired < 0) listDesired = m_newsList->sizeHint().height();
  MainLayout::Hero hero = MainLayout::HeroOf(w, h, m_zoom.Compact, m_zoom.Height,
                                             static_cast<Picture*>(m_logo)->Aspect(), listDesired / m_zoom.Z, header);
  auto scaled = [this](const QRectF& r) { return QRect(D(r.left()), D(r.top()), D(r.width()), D(r.height())); };
  m_logo->setGeometry(scaled(hero.Logo));
  m_newsPanel->setGeometry(scaled(hero.News));
}

void LauncherView::LayoutBar() {
  int trackWidth = m_track->width();
  int barWidth = static_cast<int>(std::max(0.0, trackWidth * m_barFraction));
  m_bar->setGeometry(0, 0, barWidth, m_track->height());
  m_bar->setVisible(m_barFraction > 0.001);
}

void LauncherView::PlaceToggles() {
  int n = m_nav->height();
  m_languagePill->adjustSize();
  m_settingsPill->adjustSize();
  m_languagePill->move(D(28), n + D(12));
  m_dropDown->move(D(28), n + D(12) + D(34) + D(6));
  m_settingsPill->move(width() - D(28) - m_settingsPill->width(), n + D(12));
  m_languagePill->raise();
  m_settingsPill->raise();
  m_dropDown->raise();
  if (m_options && m_options->isVisible()) m_options->raise();
}

Size2 LauncherView::ScreenSize() const {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {1920, 1080};
  QSize size = screen->size() * screen->devicePixelRatio();
  return {size.width(), size.height()};
}

void LauncherView::OpenExternal(const std::string& url) {
  if (!LauncherNews::IsHttps(url)) return;
  if (!QDesktopServices::openUrl(QUrl(Q(url)))) {
    m_controller.Log("[launcher] abrir " + url + ": o sistema não abriu o endereço");
  }
}

void LauncherView::PressSettings() {
  if (!m_settingsPill->Disabled()) emit m_settingsPill->Pressed();
}

void LauncherView::PressPlay() {
  if (!m_play->Disabled()) emit m_play->Pressed();
}

void LauncherView::HideLanguageDropDown() { m_dropDown->hide(); }

void LauncherView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutAll();
}

void LauncherView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ScreenChangeInternal) LayoutAll();
}

void LauncherView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!m_firstPaint) return;
  m_firstPaint = false;
  QTimer::singleShot(0, this, [this] { m_controller.FirstFrameShown(); });
}

void LauncherView::closeEvent(QCloseEvent* event) {
  m_controller.WindowClosing();
  QWidget::closeEvent(event);
}

bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == m_hero || watched == m_track)) {
    if (watched == m_hero) LayoutHero();
    if (watched == m_track) LayoutBar();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellmar
