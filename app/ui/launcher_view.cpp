/*
 * Builds the launcher's widget tree for one zoom, sets it over a background picture and its veils,
 * and shows state records in it part by part. A resize or screen change leads to LayoutAll, which
 * works out the zoom, replaces the tree if the zoom differs, fits the panels and then places logo,
 * news and pills. A replaced tree has not been rendered yet, so Rebuilt asks for a full Render.
 * Background, veil and options overlay are children of the view itself and outlive such a rebuild.
 * Player actions leave as signals, while link presses go to OpenExternal.
 */
#include "ui/launcher_view.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "session.h"
#include "texts/launcher_news.h"
#include "texts/launcher_texts.h"
#include "ui/cover_image.h"
#include "ui/nav_bar.h"
#include "ui/news_panel.h"
#include "ui/options_view.h"
#include "ui/play_button.h"
#include "ui/screen_state.h"
#include "ui/status_panel.h"
#include "ui/style.h"
#include "ui/toggle_pills.h"

namespace vellmar {

namespace {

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
    // The origin moves to 15% of the width on the top edge and one unit becomes 55% of each side,
    // so the glow can be described as a unit circle.
    painter.translate(0.15 * width(), 0);
    painter.scale(0.55 * width(), 0.55 * height());
    QRadialGradient glow(QPointF(0, 0), 1.0);
    glow.setColorAt(0, QColor(0xe7, 0, 0, 36));
    glow.setColorAt(1, QColor(0xe7, 0, 0, 0));
    // In scaled units this is the whole widget: the left edge lands on 0.15w - (0.15 / 0.55) *
    // 0.55w = 0, and a side of 1 / 0.55 maps back to the full width or height.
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
  // Gives no value for a bitmap that did not load; HeroOf then leaves the logo's rectangle empty.
  std::optional<double> Aspect() const {
    if (m_pixmap.isNull() || m_pixmap.height() == 0) return std::nullopt;
    return static_cast<double>(m_pixmap.width()) / m_pixmap.height();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_pixmap.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The spare space is split evenly on both sides: a 200 x 100 bitmap in a 100 x 100 widget is
    // drawn 100 x 50, starting at y = 25.
    QSizeF size = QSizeF(m_pixmap.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_pixmap,
                       QRectF(m_pixmap.rect()));
  }

 private:
  QPixmap m_pixmap;
};

}  // namespace

// The starting zoom for 1280 x 720 is 1, so the first Build has valid sizes before the window has
// any; LayoutAll corrects it later. The session is kept by reference, also inside the overlay's
// callbacks, and must outlive the view.
LauncherView::LauncherView(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_zoom(MainLayout::ZoomOf(1280, 720, 1)) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Style::Background);
  setPalette(palette);
  m_background = new CoverImage(Style::AssetPath("background.jpg"), this);
  m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_veil = new Veil(this);
  Build();
  // The overlay renders on its own between renders of the window: it follows the session's language.
  m_options = new OptionsView(
      session.Settings, {session.Layout.StateFile(), session.DownloadLimiter, session.Config.DownloadLimitMBps},
      [&session]() -> const LauncherTexts& { return LauncherTexts::For(session.Language); },
      [this] { return ScreenSize(); }, [&session](const std::string& line) { session.Log->Write(line); }, this);
  m_options->hide();
}

LauncherView::~LauncherView() = default;

int LauncherView::D(double units) const { return static_cast<int>(std::lround(units * m_zoom.Z)); }

// Runs in the constructor and again from LayoutAll, which must have deleted m_toggles and m_root
// first because the pointers are simply overwritten here.
void LauncherView::Build() {
  m_root = new QWidget(this);
  auto* column = new QVBoxLayout(m_root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_nav = new NavBar(m_session.Config, m_zoom.Z);
  connect(m_nav, &NavBar::OpenRequested, this, &LauncherView::OpenExternal);
  connect(m_nav, &NavBar::HeightChanged, this, &LauncherView::PlaceToggles);
  // Adding a widget to the column makes it a child of m_root, so deleting m_root also deletes the
  // bar, the hero and the status panel.
  column->addWidget(m_nav);
  column->addWidget(BuildHero(), 1);
  m_bottom = new StatusPanel(m_zoom.Z);
  connect(m_bottom, &StatusPanel::PlayPressed, this, &LauncherView::PlayPressed);
  connect(m_bottom, &StatusPanel::GamePicked, this, &LauncherView::GamePicked);
  column->addWidget(m_bottom);
  // The pills float over the tree as children of the view, which is why a rebuild has to delete
  // them separately.
  m_toggles = new TogglePills(m_zoom.Z, this);
  connect(m_toggles, &TogglePills::LanguagePicked, this, &LauncherView::LanguagePicked);
  // The overlay takes the view's current rectangle at each opening, and is raised because the
  // pills may be stacked above it.
  connect(m_toggles, &TogglePills::SettingsPressed, this, [this] {
    m_options->setGeometry(rect());
    m_options->Open();
    m_options->raise();
  });
  // A child added to an already visible parent stays hidden until it is shown, which is the case
  // on every rebuild of an open window.
  m_root->show();
}

QWidget* LauncherView::BuildHero() {
  m_hero = new QWidget;
  m_hero->installEventFilter(this);
  // m_logo is given nothing but a Picture, and LayoutHero relies on that when it casts the pointer
  // to read the aspect.
  m_logo = new Picture(Style::Bitmap("vellmar-logo.png"), m_hero);
  m_news = new NewsPanel(m_zoom.Z, m_hero);
  connect(m_news, &NewsPanel::OpenRequested, this, &LauncherView::OpenExternal);
  connect(m_news, &NewsPanel::Refilled, this, &LauncherView::LayoutHero);
  return m_hero;
}

void LauncherView::Render(const ScreenState& state, const ScreenDiff& parts) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  if (parts.Texts) {
    if (window()) window()->setWindowTitle(QString::fromStdString(texts.AppTitle()));
    m_nav->RenderTexts(texts);
    m_toggles->Render(state.Language);
    m_options->Render();
    // New words can change the height of the navigation bar, below which the pills sit.
    PlaceToggles();
  }
  if (parts.Version) m_bottom->RenderVersion(state);
  if (parts.Games) m_bottom->RenderGames(state);
  if (parts.Update) m_bottom->RenderUpdate(state);
  if (parts.Assets) m_bottom->RenderAssets(state);
  // The panel's heading, tags and dates are worded here and not in the Texts branch, so a language
  // change has to name News as well.
  if (parts.News) m_news->Render(state.News, state.Language);
  if (parts.Play) m_bottom->RenderPlay(state);
}

void LauncherView::LayoutAll() {
  if (width() < 1 || height() < 1) return;
  // There is no window handle until the native window exists; a scaling of 1 stands in until then.
  double scaling = windowHandle() ? windowHandle()->devicePixelRatio() : 1.0;
  MainLayout::Zoom zoom = MainLayout::ZoomOf(width(), height(), scaling);
  // Many sizes share a zoom: 1280 x 720 and 1600 x 900 at scaling 1 both give Z = 1, so resizing
  // between them keeps the tree.
  bool rebuild = zoom.Z != m_zoom.Z;
  m_zoom = zoom;
  if (rebuild) {
    // Sizes are built in for one zoom: a new zoom builds the tree again.
    delete m_toggles;
    delete m_root;
    Build();
  }
  m_background->setGeometry(rect());
  m_background->SetTop(zoom.Z * 40);
  m_veil->setGeometry(rect());
  m_root->setGeometry(rect());
  m_nav->Fit(zoom.Width, zoom.Compact);
  m_bottom->Fit(zoom.Width, zoom.Compact);
  // Applies the column's layout at once, after both Fit calls, so that LayoutHero reads the hero's
  // final size instead of the old one.
  m_root->layout()->activate();
  LayoutHero();
  PlaceToggles();
  m_options->SetZoom(zoom.Z);
  // Emitted last, so a listener that renders straight away finds the new tree already laid out.
  if (rebuild) emit Rebuilt();
}

// Works in design units: pixel measures are divided by the zoom on the way in, and D multiplies
// the resulting rectangles on the way out. The list's height depends on its width, so the panel's
// width is computed first.
void LauncherView::LayoutHero() {
  double w = m_hero->width() / m_zoom.Z;
  double h = m_hero->height() / m_zoom.Z;
  if (w < 1) return;
  double header = m_news->HeaderHeight() / m_zoom.Z;
  double listDesired = m_news->ListHeightFor(D(MainLayout::NewsWidth(w)));
  MainLayout::Hero hero = MainLayout::HeroOf(w, h, m_zoom.Compact, m_zoom.Height,
                                             static_cast<Picture*>(m_logo)->Aspect(), listDesired / m_zoom.Z, header);
  auto scaled = [this](const QRectF& r) { return QRect(D(r.left()), D(r.top()), D(r.width()), D(r.height())); };
  m_logo->setGeometry(scaled(hero.Logo));
  m_news->setGeometry(scaled(hero.News));
}

void LauncherView::PlaceToggles() {
  m_toggles->Place(m_nav->height(), width());
  // A rebuild stacks the new tree and pills above the overlay, so an open overlay is brought back
  // to the front. m_options is null while the constructor runs Build.
  if (m_options && m_options->isVisible()) m_options->raise();
}

Size2 LauncherView::ScreenSize() const {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {1920, 1080};
  // Qt reports device-independent units; 1280 x 720 at a ratio of 1.5 becomes 1920 x 1080 pixels.
  QSize size = screen->size() * screen->devicePixelRatio();
  return {size.width(), size.height()};
}

void LauncherView::OpenExternal(const std::string& url) {
  // Navigation links and news items both end up here, so this one check covers them; other schemes
  // are dropped without a log line.
  if (!LauncherNews::IsHttps(url)) return;
  if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) {
    m_session.Log->Write("[launcher] abrir " + url + ": o sistema não abriu o endereço");
  }
}

void LauncherView::PressSettings() { m_toggles->PressSettings(); }

void LauncherView::PressPlay() {
  // Emits the button's own signal rather than PlayPressed, so the press takes the route of a real
  // click.
  if (!m_bottom->Play().Disabled()) emit m_bottom->Play().Pressed();
}

void LauncherView::HideLanguageDropDown() { m_toggles->HideDropDown(); }

void LauncherView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutAll();
}

void LauncherView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Another screen may have another pixel ratio without any resize, and the ratio feeds the zoom.
  if (event->type() == QEvent::ScreenChangeInternal) LayoutAll();
}

void LauncherView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!m_firstPaint) return;
  m_firstPaint = false;
  // The zero timer delays the signal until this paint event has returned; the flag is cleared
  // first, so later paints do not queue it again.
  QTimer::singleShot(0, this, [this] { emit FirstFrameShown(); });
}

void LauncherView::closeEvent(QCloseEvent* event) {
  emit Closing();
  QWidget::closeEvent(event);
}

bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
  // The hero can change height while the window does not, for example when new texts make the bar
  // taller. The event is still passed on.
  if (watched == m_hero && event->type() == QEvent::Resize) LayoutHero();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellmar
