/*
 * Builds the status lines, progress bar, game options and Play button in the constructor and later
 * fills them from a ScreenState, with one Render method per part. These methods look up the texts
 * of state.Language on each call, so a language change needs just another render. The bar's width
 * and the footer's place depend on widths the layout sets, so an event filter works them out again
 * on a resize. Presses leave as the signals PlayPressed and GamePicked; the panel changes when the
 * next state is rendered.
 */
#include "ui/status_panel.h"
#include "ui/clear_layout.h"

#include <fmt/format.h>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/text.h"
#include "texts/launcher_texts.h"
#include "ui/border_box.h"
#include "ui/click_panel.h"
#include "ui/gradient_box.h"
#include "ui/main_layout.h"
#include "ui/play_button.h"
#include "ui/screen_state.h"
#include "ui/style.h"

namespace vellmar {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Name of the dynamic property in which m_bar keeps its fill, 0 to 1. LayoutBar reads it on a
// resize, when no ScreenState is at hand.
const char* const kFraction = "fraction";

// The status lines shrink by at most two units (14 to 12, 12 to 11 units, the footer 11 to 10) so
// they stay as legible as the window's smallest texts and keep their order of importance; a longer
// text (an error message with an address) wraps onto more lines and the status box grows upward.
constexpr double kLineSize = 14;
constexpr double kLineMinSize = 12;
constexpr double kSecondLineSize = 12;
constexpr double kSecondLineMinSize = 11;
constexpr double kFooterSize = 11;
constexpr double kFooterMinSize = 10;
constexpr int kMaxLines = 3;
constexpr int kFooterMaxLines = 2;
// Used both as the last row's spacing and in PlaceFooter's sum of widths; the two must agree for
// the fit test to hold.
constexpr double kFooterGap = 12;

}  // namespace

// The event filters are installed after the widgets their handlers read: LayoutBar needs m_bar,
// and PlaceFooter needs the second line and the footer.
StatusPanel::StatusPanel(double zoom, QWidget* parent) : QWidget(parent), m_zoom(zoom) {
  auto* margins = new QHBoxLayout(this);
  margins->setContentsMargins(D(28), 0, D(28), D(20));
  m_status = Style::Box(QColor(16, 5, 5, 230), 8 * zoom, Style::WhiteAlpha(22));
  m_status->setObjectName("statusBox");
  m_status->SetShadow(Style::Shadow(14 * zoom, 0.45));
  m_status->SetPadding(QMargins(D(20), D(16), D(20), D(16)));
  margins->addWidget(m_status);
  auto* row = new QHBoxLayout(m_status);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* statusColumn = new QVBoxLayout;
  statusColumn->setSpacing(D(4));
  m_updateLine = FittingLine(kLineSize, kLineMinSize, kMaxLines, Style::Muted);
  m_updateLine->setObjectName("updateLine");
  m_assetsLine = FittingLine(kLineSize, kLineMinSize, kMaxLines, Style::Text);
  m_assetsLine->setObjectName("assetsLine");
  statusColumn->addWidget(m_updateLine);
  statusColumn->addWidget(m_assetsLine);
  // Comes on top of the column's own spacing of D(4) and makes the gap exactly D(8). Subtracting
  // the rounded values matters: at zoom 1.1, D(8) is 9 and D(4) is 4, so 5 is added, where another
  // D(4) would give 8 in total.
  statusColumn->addSpacing(D(8) - D(4));
  m_track = Style::Box(Style::WhiteAlpha(20), 4 * zoom);
  m_track->setFixedHeight(D(8));
  // A child of the track without a layout, so that LayoutBar can set its width freely.
  m_bar =
      new GradientBox(Style::Hex("#b71c1c"), Style::Hex("#e70000"), Style::Hex("#ff6d00"), 0.45, 90, 4 * zoom, m_track);
  m_bar->setObjectName("bar");
  m_bar->setProperty(kFraction, 0.0);
  m_bar->hide();
  m_track->installEventFilter(this);
  statusColumn->addWidget(m_track);
  statusColumn->addSpacing(D(6) - D(4));
  m_lastRow = new QWidget;
  auto* lastRow = new QBoxLayout(QBoxLayout::LeftToRight, m_lastRow);
  lastRow->setContentsMargins(0, 0, 0, 0);
  lastRow->setSpacing(D(kFooterGap));
  m_assetsLine2 = FittingLine(kSecondLineSize, kSecondLineMinSize, kMaxLines, Style::Muted);
  m_assetsLine2->setObjectName("assetsLine2");
  // The stretch gives the second line the width that the footer leaves.
  lastRow->addWidget(m_assetsLine2, 1);
  m_footer = FittingLine(kFooterSize, kFooterMinSize, kFooterMaxLines, Style::Muted);
  m_footer->setObjectName("footer");
  lastRow->addWidget(m_footer);
  m_lastRow->installEventFilter(this);
  statusColumn->addWidget(m_lastRow);
  // Attaching the column to the box's layout is also what gives the widgets added above their
  // parent.
  row->addLayout(statusColumn, 1);

  row->addSpacing(D(24));
  m_games = new QWidget;
  m_games->setFixedWidth(D(170));
  auto* games = new QVBoxLayout(m_games);
  games->setContentsMargins(0, 0, 0, 0);
  games->setSpacing(D(4));
  row->addWidget(m_games, 0, Qt::AlignVCenter);
  row->addSpacing(D(24));
  m_play = new PlayButton(zoom);
  row->addWidget(m_play, 0, Qt::AlignVCenter);
  QObject::connect(m_play, &ClickPanel::Pressed, this, [this] { emit PlayPressed(); });
}

// Design units to whole pixels, halves rounded away from zero: 14 units at zoom 1.25 are 17.5 and
// give 18.
int StatusPanel::D(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

// An empty line that starts at `size` and may shrink to `minSize` and wrap onto `maxLines` lines.
// The full size stays fractional, while the smallest is rounded to whole pixels.
TextBlock* StatusPanel::FittingLine(double size, double minSize, int maxLines, const QColor& colour) const {
  TextBlock* line = Style::Label("", size * m_zoom, colour, 400, TextTrim::Fit);
  line->SetFit(D(minSize), maxLines);
  return line;
}

// Has to run after a change of either text or of the row's width, which is why RenderAssets,
// RenderVersion and the event filter call it.
void StatusPanel::PlaceFooter() {
  // The footer sits right of the second line while both fit there whole at their full size; else it
  // takes a line of its own below, rather than squeezing the two into many short lines.
  auto* row = static_cast<QBoxLayout*>(m_lastRow->layout());
  // At zoom 1, a line of 300 and a footer of 150 want 300 + 12 + 150 = 462 pixels: a row of 470
  // holds them side by side, one of 450 stacks them.
  int wanted = m_assetsLine2->sizeHint().width() + D(kFooterGap) + m_footer->sizeHint().width();
  // An empty second line leaves the row to the footer, so stacking would gain nothing.
  bool sideBySide = m_assetsLine2->text().isEmpty() || wanted <= m_lastRow->width();
  QBoxLayout::Direction direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Also ends the chain of resize events: stacking changes the row's height, which calls this
  // again, but the choice depends on the width alone.
  if (row->direction() == direction) return;
  row->setDirection(direction);
  // Stacked, the spacing is vertical and shrinks to 2 units.
  row->setSpacing(sideBySide ? D(kFooterGap) : D(2));
}

// `designWidth` is in design units, as is the margin derived from it; D turns the margin into
// pixels. Compact mode trims the space below and the padding inside the box.
void StatusPanel::Fit(double designWidth, bool compact) {
  double margin = MainLayout::PanelMarginX(designWidth);
  layout()->setContentsMargins(D(margin), 0, D(margin), D(compact ? 14 : 20));
  m_status->SetPadding(compact ? QMargins(D(16), D(12), D(16), D(12)) : QMargins(D(20), D(16), D(20), D(16)));
}

// Sets text and colour apart from each other, and each only when it differs, so rendering the same
// state again does not disturb the label. The tooltip repeats the text, which keeps it readable in
// full when the line had to be cut.
void StatusPanel::SetLine(TextBlock* label, const std::string& text, const char* style) {
  QString value = Q(text);
  if (label->text() != value) {
    label->setText(value);
    label->setToolTip(value);
    // An empty line lets the mouse through to what lies beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, value.isEmpty());
  }
  // As a string_view, `==` compares characters; on the bare pointers it would compare addresses. A
  // name other than "error" and "muted" gets the normal text colour.
  std::string_view kind = style;
  QColor colour = kind == "error" ? Style::Soft : kind == "muted" ? Style::Muted : Style::Text;
  QPalette palette = label->palette();
  if (palette.color(QPalette::WindowText) != colour) {
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
}

void StatusPanel::RenderUpdate(const ScreenState& state) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  const std::optional<UpdateState>& update = state.Update;
  // Handles the missing state as well, so the switch below can dereference `update`.
  if (!update || update->Kind == UpdateKind::Checking) return SetLine(m_updateLine, texts.UpdateChecking(), "muted");
  switch (update->Kind) {
    case UpdateKind::None: return SetLine(m_updateLine, texts.UpdateNone(), "muted");
    case UpdateKind::Available: return SetLine(m_updateLine, texts.UpdateAvailable(update->Version), "normal");
    case UpdateKind::Downloading:
      // The percent is shown without decimals: 41.6 reads as 42.
      return SetLine(m_updateLine,
                     texts.UpdateDownloading(update->Version, fmt::format("{:.0f}", update->Percent),
                                             Mb(static_cast<std::int64_t>(update->BytesPerSecond))),
                     "normal");
    case UpdateKind::Ready: return SetLine(m_updateLine, texts.UpdateReady(update->Version), "normal");
    case UpdateKind::Error: return SetLine(m_updateLine, texts.UpdateError(update->Message), "error");
    case UpdateKind::Disabled:
      return SetLine(m_updateLine, texts.UpdateDisabled(update->Dev ? texts.UpdateDevReason() : texts.UpdateNoFeed()),
                     update->Dev ? "muted" : "error");
    // Already handled above; listed so that the switch names every kind.
    case UpdateKind::Checking: break;
  }
}

// Each kind sets the first line itself, while the second is gathered in `line2` and set once at
// the end. A kind that leaves it empty thereby clears what an earlier state showed.
void StatusPanel::RenderAssets(const ScreenState& state) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  const AssetsView& assets = state.Assets;
  bool game = assets.Step == ContentStep::Game;
  std::string line2;
  switch (assets.Kind) {
    case AssetsViewKind::Progress:
      // Progress without a record yet falls through to the Checking text.
      if (const std::optional<ProgressView>& progress = state.Progress) {
        std::string line;
        if (progress->Phase == ProgressPhase::Plan) {
          // A plan with nothing to fetch has no amount to name: the game step still reads as
          // checking, the other as up to date.
          line = progress->ToFetch < 1 ? (game ? texts.GameChecking() : texts.AssetsUpToDate())
                                       : texts.AssetsPlanFetch(progress->ToFetch, Mb(progress->FetchBytes));
        } else {
          line = game ? texts.GameFetching(progress->Fetched, progress->ToFetch)
                      : texts.AssetsFetching(progress->Fetched, progress->ToFetch);
        }
        SetLine(m_assetsLine, line, "normal");
        line2 = texts.AssetsBytes(Mb(progress->DownloadedBytes), Mb(progress->FetchBytes));
        // Speed, time left and failures are added only when known, each after a " · ", so the line
        // grows from the bytes alone to up to four pieces.
        if (const std::optional<SpeedView>& speed = state.Speed) {
          line2 += " · " + texts.AssetsSpeed(Mb(static_cast<std::int64_t>(speed->BytesPerSecond)));
          if (speed->SecondsLeft) line2 += " · " + texts.AssetsTimeLeft(texts.Duration(*speed->SecondsLeft));
        }
        if (progress->Failed >= 1) line2 += " · " + texts.AssetsFailures(progress->Failed);
        break;
      }
      [[fallthrough]];
    case AssetsViewKind::Checking:
      SetLine(m_assetsLine, game ? texts.GameChecking() : texts.AssetsChecking(), "muted");
      break;
    case AssetsViewKind::Done:
      SetLine(m_assetsLine, texts.AssetsDone(assets.Version), "muted");
      if (assets.Downloaded >= 1) line2 = texts.AssetsUpdated(assets.Downloaded);
      break;
    case AssetsViewKind::Failed:
      // A shortage takes precedence over the error text, and its hint replaces the retry hint.
      if (const std::optional<SpaceShortage>& shortage = assets.Shortage) {
        SetLine(m_assetsLine, texts.AssetsNoSpace(Mb(shortage->NeededBytes), Mb(shortage->FreeBytes)), "error");
        line2 = texts.AssetsNoSpaceHint();
        break;
      }
      SetLine(m_assetsLine, game ? texts.GameFailed(assets.Error) : texts.AssetsFailed(assets.Error), "error");
      line2 = texts.AssetsRetryHint();
      break;
    case AssetsViewKind::OfflineInstalled:
      SetLine(m_assetsLine, texts.AssetsOfflineInstalled(assets.Version), "error");
      break;
    case AssetsViewKind::ListFailed:
      SetLine(m_assetsLine, game ? texts.GameListFailed(assets.Error) : texts.AssetsListFailed(assets.Error), "error");
      break;
    case AssetsViewKind::Dev: SetLine(m_assetsLine, texts.AssetsDevSkip(), "muted"); break;
  }
  // Comes after the switch because a failed start overrides the first line of whatever kind is
  // shown; the second line keeps its content.
  if (state.LaunchError) SetLine(m_assetsLine, texts.PlayLaunchFailed(*state.LaunchError), "error");
  SetLine(m_assetsLine2, line2, "muted");
  PlaceFooter();
  // The fill must be stored before LayoutBar, which reads it back from the property. The clamp
  // keeps the bar inside the track.
  m_bar->setProperty(kFraction, std::clamp(state.BarFraction, 0.0, 1.0));
  LayoutBar();
}

void StatusPanel::LayoutBar() {
  double fraction = m_bar->property(kFraction).toDouble();
  // The width is cut to whole pixels: a fill of 0.25 on a track of 401 pixels gives 100.
  int barWidth = static_cast<int>(std::max(0.0, m_track->width() * fraction));
  m_bar->setGeometry(0, 0, barWidth, m_track->height());
  // Up to a thousandth the bar stays hidden, so that no sliver shows at the start.
  m_bar->setVisible(fraction > 0.001);
}

// The gate picks the texts, but whether the button takes input comes from PlayEnabled alone.
void StatusPanel::RenderPlay(const ScreenState& state) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  const GateView& gate = state.Gate;
  std::string label, subtitle;
  switch (gate.Kind) {
    case GateKind::Checking:
      label = texts.GateCheckingLabel();
      subtitle = texts.GateCheckingSub();
      break;
    case GateKind::Updating:
      label = texts.GateUpdating();
      // With a percent of 41.6 and version 1.2 the subtitle reads "42% · v1.2"; before the
      // download reports one, a text with just the version stands in.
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
    // While the content is pending the button already carries its Play texts; PlayEnabled tells
    // the two kinds apart.
    case GateKind::Play:
    case GateKind::AssetsPending:
      label = texts.PlayLabel();
      subtitle = texts.PlaySub();
      break;
  }
  // Overrides the texts of whatever gate was chosen above.
  if (state.Starting) {
    label = texts.GateStarting();
    subtitle = texts.GateStartingSub();
  }
  m_play->Show(label, subtitle, state.PlayEnabled);
}

// The launcher's version stands alone until a game version is known; then both are joined, with
// another wording for a version still being downloaded.
void StatusPanel::RenderVersion(const ScreenState& state) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  const VersionView& version = state.Version;
  std::string text = texts.FooterLauncher(version.Launcher);
  if (version.GameVersion) {
    const std::string& name = version.Game == ChosenGame::Classic ? texts.GameClassic() : texts.GameModern();
    std::string game = version.Incoming ? texts.FooterGameIncoming(name, *version.GameVersion)
                                        : texts.FooterGame(name, *version.GameVersion);
    text = texts.FooterWithGame(text, game);
  }
  if (m_footer->text() != Q(text)) m_footer->setText(Q(text));
  // The new text may be wider or narrower, so the footer's place is checked again.
  PlaceFooter();
}

ClickPanel* StatusPanel::GameOption(const std::string& title, const std::string& subtitle, bool selected,
                                    bool disabled) {
  double radius = 8 * m_zoom;
  // The two boxes are patterns for the option's normal and hovered looks. They are passed by
  // reference and deleted when this method returns, so the panel must not keep pointers to them.
  // The selected option looks the same in both.
  std::unique_ptr<BorderBox> normal(selected ? Style::Box(Style::Hex("#e70000", 46), radius)
                                             : Style::Box(Style::WhiteAlpha(10), radius, Style::WhiteAlpha(26)));
  std::unique_ptr<BorderBox> hover(selected ? Style::Box(Style::Hex("#e70000", 46), radius)
                                            : Style::Box(Style::WhiteAlpha(18), radius, Style::WhiteAlpha(26)));
  auto* option = new ClickPanel(*normal, *hover);
  option->SetDisabled(disabled);
  auto* row = new QHBoxLayout(option);
  // The selected option begins with a stripe of 3 and a gap of 9 units, 12 in all; the other has a
  // margin of 11 inside its border, which keeps the titles nearly in line.
  row->setContentsMargins(selected ? 0 : D(11), D(6), D(10), D(6));
  row->setSpacing(selected ? D(9) : 0);
  if (selected) {
    auto* stripe = Style::Box(Style::Error);
    stripe->setFixedWidth(D(3));
    row->addWidget(stripe);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(Style::Label(Q(title), 14 * m_zoom, Style::White, 600, TextTrim::Ellipsis));
  texts->addWidget(Style::Label(Q(subtitle), 11 * m_zoom, Style::Muted, 400, TextTrim::Ellipsis));
  row->addLayout(texts, 1);
  return option;
}

// Builds both options anew on each call instead of updating them, since selection changes their
// structure (the stripe) as well as their colours.
void StatusPanel::RenderGames(const ScreenState& state) {
  const LauncherTexts& texts = LauncherTexts::For(state.Language);
  ClearLayout(m_games->layout());
  m_games->setToolTip(Q(texts.GameTitle()));
  struct Option {
    ChosenGame Game;
    const std::string& Title;
    const std::string& Subtitle;
  } options[] = {{ChosenGame::Modern, texts.GameModern(), texts.GameModernSub()},
                 {ChosenGame::Classic, texts.GameClassic(), texts.GameClassicSub()}};
  for (const auto& option : options) {
    ClickPanel* panel = GameOption(option.Title, option.Subtitle, option.Game == state.Choice, !state.GamesEnabled);
    // Captured by value, because the options array ends with this method and the press comes
    // later.
    ChosenGame game = option.Game;
    QObject::connect(panel, &ClickPanel::Pressed, this, [this, game] { emit GamePicked(game); });
    m_games->layout()->addWidget(panel);
  }
}

// Reacts to the resize and passes the event on, so the watched widgets still handle it themselves.
bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_track && event->type() == QEvent::Resize) LayoutBar();
  if (watched == m_lastRow && event->type() == QEvent::Resize) PlaceFooter();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vellmar
