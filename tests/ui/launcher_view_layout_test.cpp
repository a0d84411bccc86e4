// The window's geometry, offscreen: what a player would see cut, hidden or misplaced, checked on
// the widgets' rectangles rather than on pixels.
#include "ui/launcher_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <string>

#include "session.h"
#include "support/temp_dir.h"
#include "texts/launcher_texts.h"
#include "ui/border_box.h"
#include "ui/screen_state.h"
#include "ui/text_block.h"

namespace vellmar {
namespace {

// Fixture for the window's geometry. A test describes what the window knows with StateIn, puts it
// on screen with Show, then reads rectangles through Find, InView and ShowsWhole. A later change
// goes through Render with a diff and another Settle, because positions read before the pending
// layout events have run may be stale.
class LauncherViewLayoutTest : public testing::Test {
 protected:
  LauncherViewLayoutTest() {
    // The user folder lies inside the temporary root, so the session's files go away with the
    // test.
    std::vector<std::string> args{"--userdir=" + (m_root / "user").string()};
    m_session = Session::Create(m_root.Path(), args);
  }

  /// A window of `width` x `height` showing `state`, drawn and laid out.
  void Show(int width, int height, const ScreenState& state) {
    // The new view is built before the old one is destroyed by the assignment. Widget pointers
    // taken from an earlier Show dangle afterwards and must be looked up again.
    m_view = std::make_unique<LauncherView>(*m_session);
    m_view->resize(width, height);
    m_view->show();
    Settle();
    // A new view has no earlier state to compare with, so the whole screen is marked as changed.
    m_view->Render(state, ScreenDiff::All());
    Settle();
  }

  static void Settle() {
    // Handling a layout or resize event can post further ones, so a single round may leave the
    // geometry half done. Five is a fixed number of rounds, not a test for an empty queue.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // The common starting state, which tests copy and then alter. The five news items matter to the
  // counts expected elsewhere: NewsTagsAreNotCut wants five chips and four newsMeta columns. The
  // ids are out of order while the dates run from newest to oldest.
  static ScreenState StateIn(const std::string& language) {
    ScreenState state;
    state.Language = language;
    state.Gate = {"", "", GateKind::UpdateFailed, std::nullopt};
    state.PlayEnabled = true;
    state.News = std::vector<NewsItem>{
        {3, "Festival", "2026-12-15T18:00:00Z", 2, "#ff9800", "https://vellmar.example/news/3"},
        {2, "Maintenance", "2026-12-12T09:30:00Z", 3, "#e53935", "https://vellmar.example/news/2"},
        {1, "Notice", "2026-12-10T09:30:00Z", 1, "#1e88e5", "https://vellmar.example/news/1"},
        {4, "Guild wars season three", "2026-12-05T20:00:00Z", 2, "#673ab7", "https://vellmar.example/news/4"},
        {5, "Server move completed", "2026-11-28T07:15:00Z", 3, "#607d8b", "https://vellmar.example/news/5"},
    };
    return state;
  }

  template <typename T = QWidget>
  T* Find(const char* name) const {
    // The search covers nested widgets and gives null when neither name nor type match. For names
    // used several times, such as "chip" or "navEntry", tests call findChildren instead.
    return m_view->findChild<T*>(name);
  }

  /// The rectangle of `widget` in the view's coordinates.
  QRect InView(const QWidget* widget) const { return QRect(widget->mapTo(m_view.get(), QPoint()), widget->size()); }

  /// The text as drawn, measured in the font actually used: nothing elided (a " · " separator may go
  /// where the lines break), every line within the block's width and all lines within its height.
  static testing::AssertionResult ShowsWhole(const TextBlock* label) {
    // The font comes from the block as it is shown, so a block that draws in another font than its
    // nominal one is still measured correctly.
    QFontMetrics metrics(label->ShownFont());
    QStringList lines = label->ShownLines();
    QRect box = label->contentsRect();
    // Whitespace and "·" are dropped from both sides, so "100.0 MB · 2.5 MB/s" broken at the
    // separator still equals its source. An ellipsis is not dropped, so elided text differs and
    // fails. This comparison comes first because a shortened text could pass both measurements
    // below.
    auto squeezed = [](QString text) { return text.remove(QRegularExpression("[\\s·]")); };
    if (squeezed(lines.join("")) != squeezed(label->text())) {
      return testing::AssertionFailure() << "shown as \"" << lines.join(" / ").toStdString() << "\"";
    }
    for (const QString& line : lines) {
      // A line exactly as wide as the box passes; one pixel more fails.
      if (metrics.horizontalAdvance(line) > box.width()) {
        return testing::AssertionFailure() << "\"" << line.toStdString() << "\" is " << metrics.horizontalAdvance(line)
                                           << " px wide in " << box.width();
      }
    }
    // The block needs one font height for each line: two lines of 18 px need 36 px, and a box of
    // 35 px fails.
    if (lines.size() * metrics.height() > box.height()) {
      return testing::AssertionFailure() << lines.size() << " lines of " << metrics.height() << " px in "
                                         << box.height();
    }
    return testing::AssertionSuccess();
  }

  // The order of these three members matters. They are destroyed in reverse, so the view goes
  // before the session it refers to, and the session before the folder it was created on.
  test::TempDir m_root;
  std::unique_ptr<Session> m_session;
  std::unique_ptr<LauncherView> m_view;
};

// Changes the language of a window already on screen. A pill that kept the width of the old name
// would cut the new one.
TEST_F(LauncherViewLayoutTest, TheLanguagePillShowsItsNameAfterALanguageChange) {
  Show(1280, 720, StateIn("por"));
  ScreenState polish = StateIn("pol");
  // Only the parts that differ between the two states are marked, so this also needs Diff to
  // report a language change in a way that reaches the pill.
  m_view->Render(polish, ScreenState::Diff(StateIn("por"), polish));
  Settle();
  auto* pill = Find("languagePill");
  ASSERT_NE(pill, nullptr);
  const std::string& name = LauncherTexts::For("pol").LanguageName();
  TextBlock* label = nullptr;
  // The label is found by its text, so a pill still naming the old language leaves the pointer
  // null and fails the assertion below.
  for (TextBlock* text : pill->findChildren<TextBlock*>()) {
    if (text->text().toStdString() == name) label = text;
  }
  ASSERT_NE(label, nullptr) << "the pill names the new language";
  EXPECT_TRUE(label->isVisible());
  EXPECT_TRUE(ShowsWhole(label));
  for (QWidget* child : pill->findChildren<QWidget*>()) {
    SCOPED_TRACE(child->metaObject()->className());
    EXPECT_TRUE(child->isVisible());
    // contentsRect leaves out the padding, so a child that touches the border fails even though it
    // is still inside the pill.
    EXPECT_TRUE(pill->contentsRect().contains(child->geometry())) << "inside the pill's padding";
  }
}

// Checks the pills' distance from the navigation bar in both small and doubled windows, and that
// neither the news panel nor a navigation entry runs into them.
TEST_F(LauncherViewLayoutTest, ThePillsSitBelowTheNavigationBar) {
  struct Case {
    int width, height;
    const char* language;
  } cases[] = {{1024, 640, "pol"}, {1024, 640, "tha"}, {1280, 720, "eng"}, {1280, 720, "tha"}, {3840, 2160, "tha"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.language);
    Show(c.width, c.height, StateIn(c.language));
    // Lengths in the design are in units, and this factor turns them into pixels: 1 at 1280x720
    // and 2 at 3840x2160.
    double zoom = MainLayout::ZoomOf(c.width, c.height, 1).Z;
    QWidget* nav = Find("nav");
    ASSERT_NE(nav, nullptr);
    QWidget* news = Find("newsPanel");
    ASSERT_NE(news, nullptr);
    EXPECT_FALSE(InView(news).intersects(Find("settingsPill")->geometry())) << "the news panel under the settings pill";
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach the first row
    // below the bar. The gap of 12 units then gives 12 px at zoom 1 and 24 px at zoom 2. Comparing
    // this with the pill's y() holds as long as bar and pills share one parent.
    int top = nav->geometry().bottom() + 1 + static_cast<int>(std::lround(12 * zoom));
    for (const char* name : {"languagePill", "settingsPill"}) {
      SCOPED_TRACE(name);
      QWidget* pill = Find(name);
      ASSERT_NE(pill, nullptr);
      EXPECT_EQ(pill->y(), top);
      for (QWidget* entry : nav->findChildren<QWidget*>("navEntry")) {
        // Entries are nested in the bar, so their own geometry() would be relative to it. InView
        // brings them to the view's coordinates before the comparison.
        EXPECT_FALSE(InView(entry).intersects(pill->geometry())) << "drawn over a navigation entry";
      }
    }
  }
}

// Padding belongs to the box itself. A layout that adds its own margins would shrink the room for
// the text a second time.
TEST_F(LauncherViewLayoutTest, BoxesHoldTheirContentWithinTheirOwnPaddingOnly) {
  Show(1280, 720, StateIn("tha"));
  std::vector<BorderBox*> boxes;
  for (const char* name : {"chip", "navEntry", "statusBox", "languagePill", "settingsPill"}) {
    QList<BorderBox*> found = m_view->findChildren<BorderBox*>(name);
    // An empty result fails here; without this check a renamed widget would just leave the loop
    // below with nothing to test.
    ASSERT_FALSE(found.isEmpty()) << name;
    boxes.insert(boxes.end(), found.begin(), found.end());
  }
  for (BorderBox* box : boxes) {
    SCOPED_TRACE(box->objectName().toStdString());
    ASSERT_NE(box->layout(), nullptr);
    // A layout's contentsRect is its geometry less its margins, so equality with the box means
    // that the layout fills the padded area exactly.
    EXPECT_EQ(box->layout()->contentsRect(), box->contentsRect()) << "a layout margin on top of the padding";
  }
  QWidget* chip = Find("chip");
  // At 1280x720 the zoom is 1, so the limit in units can be compared with pixels directly.
  EXPECT_LE(chip->height(), 22) << "an 11-unit tag with one unit above and below";
  for (QWidget* row : m_view->findChildren<QWidget*>("newsRow")) {
    // The size hint is the height the row asks for. If it exceeds the height given, part of the
    // content has no room.
    EXPECT_LE(row->sizeHint().height(), row->height()) << "a news row cut in Thai";
  }
}

TEST_F(LauncherViewLayoutTest, NewsTagsAreNotCut) {
  // Polish "Przerwa techniczna" is wider than the 96-unit column that holds the other languages' tags.
  for (const char* language : {"por", "eng", "spn", "pol", "tha"}) {
    SCOPED_TRACE(language);
    // Runs at 1024x640, the smallest window these tests use, with a new view for each language.
    Show(1024, 640, StateIn(language));
    QList<BorderBox*> chips = m_view->findChildren<BorderBox*>("chip");
    ASSERT_EQ(chips.size(), 5);
    for (BorderBox* chip : chips) {
      // No name is given, so this takes a text block found inside the chip.
      TextBlock* tag = chip->findChild<TextBlock*>();
      SCOPED_TRACE(tag->text().toStdString());
      EXPECT_TRUE(ShowsWhole(tag));
    }
    QList<QWidget*> metas = m_view->findChildren<QWidget*>("newsMeta");
    ASSERT_EQ(metas.size(), 4);
    // The titles stand beside these columns, so one column widened by a long tag would shift its
    // title against the others. The first column serves as the reference.
    for (QWidget* meta : metas) EXPECT_EQ(meta->width(), metas.front()->width()) << "titles out of line";
  }
}

// Compares the entries with each other, not with fixed positions, so the row may move as a whole
// but no single entry may sit higher or lower.
TEST_F(LauncherViewLayoutTest, NavigationEntriesKeepTheirLinesInOneRow) {
  // Thai titles and subtitles are taller than the Latin "Discord" beside them.
  struct Case {
    int width, height;
    const char* language;
  } cases[] = {{1024, 640, "tha"}, {1280, 720, "tha"}, {1280, 720, "eng"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.language);
    Show(c.width, c.height, StateIn(c.language));
    QList<QWidget*> entries = m_view->findChildren<QWidget*>("navEntry");
    ASSERT_EQ(entries.size(), 4);
    for (const char* name : {"title", "subtitle"}) {
      SCOPED_TRACE(name);
      // The entries all use the same two names for their lines, so the search starts from the
      // entry and not from the view. The first entry sets the top and height the others must
      // match.
      QRect first = InView(entries.front()->findChild<TextBlock*>(name));
      for (QWidget* entry : entries) {
        QRect line = InView(entry->findChild<TextBlock*>(name));
        EXPECT_EQ(line.top(), first.top());
        EXPECT_EQ(line.height(), first.height());
      }
    }
  }
}

// The flag is 20 x 14 units: unchanged at zoom 1, and 40 x 28 px at zoom 2.
TEST_F(LauncherViewLayoutTest, FlagsScaleWithTheContent) {
  struct Case {
    int width, height;
    QSize flag;
  } cases[] = {{1280, 720, {20, 14}}, {3840, 2160, {40, 28}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Show(c.width, c.height, StateIn("por"));
    QWidget* flag = Find("flag");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->size(), c.flag);
  }
}

TEST_F(LauncherViewLayoutTest, ThePlaySubtitleIsNotCut) {
  struct Case {
    const char* language;
    GateKind gate;
  } cases[] = {
      {"eng", GateKind::UpdateFailed}, {"tha", GateKind::UpdateFailed}, {"por", GateKind::UpdateFailed},
      {"spn", GateKind::UpdateFailed}, {"pol", GateKind::UpdateFailed}, {"por", GateKind::Checking},
      {"eng", GateKind::Checking},     {"spn", GateKind::Checking},     {"pol", GateKind::Checking},
      {"tha", GateKind::Checking},     {"por", GateKind::AssetsFailed}, {"spn", GateKind::AssetsFailed},
      {"pol", GateKind::AssetsFailed}, {"por", GateKind::Play},         {"pol", GateKind::Play},
  };
  // One view serves all the cases, so texts are replaced in place as in a running window. The
  // first case equals this state and therefore checks what Show has drawn.
  Show(1280, 720, StateIn("eng"));
  ScreenState shown = StateIn("eng");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::string(NameOf(c.gate)));
    ScreenState state = StateIn(c.language);
    state.Gate.Kind = c.gate;
    m_view->Render(state, ScreenState::Diff(shown, state));
    // `shown` must follow what was last rendered. Were it left at the English state, the diff
    // would be taken against a screen no longer there and could miss a change, for instance when a
    // case returns to English.
    shown = state;
    Settle();
    auto* subtitle = Find<TextBlock>("playSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(ShowsWhole(subtitle)) << subtitle->text().toStdString();
  }
}

// Moves from a running download to a step that has no numbers yet. The second line and the bar
// must be cleared by the incremental render, or the old step's figures would stand beside the new
// step's text.
TEST_F(LauncherViewLayoutTest, TheAssetsStepCheckingClearsTheGameStepsNumbers) {
  ScreenState fetching = StateIn("eng");
  fetching.Assets = {AssetsViewKind::Progress, ContentStep::Game, "", 0, ""};
  // The last two values are the total and the part already done: 4 MB of 8 MB, which matches the
  // bar fraction of 0.5.
  fetching.Progress = ProgressView{ProgressPhase::Fetch, 4, 2, 0, 8 << 20, 4 << 20};
  fetching.BarFraction = 0.5;
  Show(1280, 720, fetching);
  auto* second = Find<TextBlock>("assetsLine2");
  QWidget* bar = Find("bar");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(second->text().isEmpty());
  EXPECT_TRUE(bar->isVisible());

  ScreenState checking = fetching;
  checking.Assets = {AssetsViewKind::Checking, ContentStep::Assets, "", 0, ""};
  // Both the progress and the fraction are reset, as the state holds them separately.
  checking.Progress.reset();
  checking.BarFraction = 0;
  m_view->Render(checking, ScreenState::Diff(fetching, checking));
  Settle();
  EXPECT_EQ(Find<TextBlock>("assetsLine")->text().toStdString(), LauncherTexts::For("eng").AssetsChecking());
  // The pointers were taken before the second Render, so this relies on the view updating its
  // widgets in place.
  EXPECT_TRUE(second->text().isEmpty());
  EXPECT_FALSE(bar->isVisible());
}

// The line starts with the bytes alone, then gains the speed, and the time left only when there is
// an estimate.
TEST_F(LauncherViewLayoutTest, SpeedAndTimeLeftFollowTheBytesOnlyOnceEstimated) {
  ScreenState fetching = StateIn("eng");
  fetching.Assets = {AssetsViewKind::Progress, ContentStep::Assets, "", 0, ""};
  // 100 MB done of 300 MB, hence the fraction of one third. Speed is left unset, so the first
  // expected text ends after the bytes.
  fetching.Progress = ProgressView{ProgressPhase::Fetch, 40, 10, 0, 300 << 20, 100 << 20};
  fetching.BarFraction = 1.0 / 3;
  Show(1280, 720, fetching);
  auto* second = Find<TextBlock>("assetsLine2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text().toStdString(), "100.0 MB of 300.0 MB");

  // The speed is in bytes per second and the time in seconds. 80 s reads as "1 min 20 s"; 4000 s
  // is 66 min 40 s and reads as "1 h 6 min", the seconds being dropped from an hour up. Without an
  // estimate the time is left out, but a speed of zero is still written.
  struct Case {
    SpeedView speed;
    const char* line;
  } cases[] = {
      {{2.5 * (1 << 20), 80}, "100.0 MB of 300.0 MB · 2.5 MB/s · 1 min 20 s left"},
      {{12 << 20, 4000}, "100.0 MB of 300.0 MB · 12.0 MB/s · 1 h 6 min left"},
      {{0, std::nullopt}, "100.0 MB of 300.0 MB · 0.0 MB/s"},
  };
  ScreenState shown = fetching;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting again from `fetching` keeps the bytes fixed, so the speed is the one thing that
    // differs between cases.
    ScreenState next = fetching;
    next.Speed = c.speed;
    m_view->Render(next, ScreenState::Diff(shown, next));
    shown = next;
    Settle();
    EXPECT_EQ(second->text().toStdString(), c.line);
    EXPECT_TRUE(ShowsWhole(second));
  }
}

// A shortage of space carries its two amounts as numbers, so the sentence can be built in the
// player's language. The test also wants a hint on the second line and the retry label on the Play
// button.
TEST_F(LauncherViewLayoutTest, TooLittleDiskSpaceIsToldInThePlayersLanguageWithARetry) {
  struct Case {
    const char* language;
    const char* line;
  } cases[] = {
      {"por", "Espaço insuficiente no disco: o download precisa de 1536.0 MB e há 200.5 MB livres."},
      {"eng", "Not enough disk space: the download needs 1536.0 MB and only 200.5 MB is free."},
      {"spn", "No hay espacio suficiente en el disco: la descarga necesita 1536.0 MB y solo quedan 200.5 MB libres."},
      {"pol", "Za mało miejsca na dysku: pobieranie wymaga 1536.0 MB, a wolne jest tylko 200.5 MB."},
      {"tha", "พื้นที่ดิสก์ไม่พอ: การดาวน์โหลดต้องใช้ 1536.0 MB แต่เหลือว่างเพียง 200.5 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScreenState failed = StateIn(c.language);
    // The Portuguese error text is set on purpose next to the shortage: the expected lines show
    // that it must not reach the screen. The amounts are 1536 MB needed and 401 / 2 = 200.5 MB
    // free.
    failed.Assets = {AssetsViewKind::Failed,
                     ContentStep::Assets,
                     "",
                     0,
                     "espaço insuficiente em D:",
                     SpaceShortage{std::int64_t{1536} << 20, (std::int64_t{401} << 20) / 2}};
    failed.Gate = {"", "", GateKind::AssetsFailed, std::nullopt};
    Show(1280, 720, failed);
    const LauncherTexts& texts = LauncherTexts::For(c.language);
    EXPECT_EQ(Find<TextBlock>("assetsLine")->text().toStdString(), c.line);
    EXPECT_TRUE(ShowsWhole(Find<TextBlock>("assetsLine")));
    EXPECT_EQ(Find<TextBlock>("assetsLine2")->text().toStdString(), texts.AssetsNoSpaceHint());
    EXPECT_EQ(Find<TextBlock>("playLabel")->text().toStdString(), texts.RetryLabel());
  }
}

// The widest values each placeholder takes in practice: pre-release versions, five-digit counts,
// tens of gigabytes, fast links, days-long downloads and the error texts of the store and the system.
constexpr const char* kVersion = "1.12.4-beta.3";
constexpr const char* kAssetsVersion = "2026.12.16.2";
constexpr const char* kStoreError = "GET manifests/modern-win-x64/2026.12.16.2.json: HTTP 503";
constexpr std::int64_t kMb = 1 << 20;

/// Sets the facts behind one text of the window.
using Variant = std::function<void(ScreenState&)>;

/// Every Play button text: gate labels and subtitles with their versions and percent, and Starting.
std::vector<Variant> PlayTexts() {
  // Nine variants, each assigning the whole gate so that nothing of the base state's gate remains.
  return {
      [](ScreenState& s) {
        s.Gate = {"", "", GateKind::Checking, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {kVersion, "", GateKind::Updating, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {kVersion, "", GateKind::Updating, 99.6};
      },
      [](ScreenState& s) {
        s.Gate = {kVersion, "", GateKind::Restarting, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {"", "HTTP 503", GateKind::UpdateFailed, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {"", "", GateKind::AssetsFailed, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {"", "", GateKind::Play, std::nullopt};
      },
      [](ScreenState& s) {
        s.Gate = {"", "", GateKind::AssetsPending, std::nullopt};
      },
      [](ScreenState& s) {
        // Starting is a flag beside the gate and not a gate kind, so it needs a variant of its own
        // on top of Play.
        s.Gate = {"", "", GateKind::Play, std::nullopt};
        s.Starting = true;
      },
  };
}

/// Every update line text.
std::vector<Variant> UpdateTexts() {
  // The first variant has no update state at all, which differs from one whose kind is None.
  return {
      [](ScreenState& s) { s.Update.reset(); },
      [](ScreenState& s) {
        s.Update = UpdateState{UpdateKind::None, kVersion};
      },
      [](ScreenState& s) {
        s.Update = UpdateState{UpdateKind::Available, kVersion};
      },
      [](ScreenState& s) {
        s.Update = UpdateState{UpdateKind::Downloading, kVersion, 99.6, 987.6 * kMb};
      },
      [](ScreenState& s) {
        s.Update = UpdateState{UpdateKind::Ready, kVersion};
      },
      [](ScreenState& s) {
        s.Update = UpdateState{UpdateKind::Error, "", 0, 0, "GET releases.win.json: HTTP 503"};
      },
      [](ScreenState& s) { s.Update = UpdateState{UpdateKind::Disabled, "", 0, 0, "", true}; },
      [](ScreenState& s) { s.Update = UpdateState{UpdateKind::Disabled, "", 0, 0, "", false}; },
  };
}

/// Every text of the two assets lines, in both steps, with the live numbers and a failed start.
std::vector<Variant> AssetsTexts() {
  // Fills in a step under way with very wide numbers. The time left is 99 * 3600 + 59 * 60 =
  // 359940 s, that is 99 h 59 min.
  auto progress = [](ScreenState& s, ContentStep step, ProgressPhase phase, std::int32_t toFetch) {
    s.Assets = {AssetsViewKind::Progress, step, "", 0, ""};
    s.Progress = ProgressView{phase, toFetch, toFetch - 1, 12345, 98765 * kMb, 98764 * kMb};
    s.Speed = SpeedView{987.6 * kMb, 99 * 3600 + 59 * 60};
  };
  // The variants marked [=] hold a copy of `progress`. A reference would dangle, because the
  // functions are called after this one has returned.
  return {
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Checking, ContentStep::Game, "", 0, ""};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Checking, ContentStep::Assets, "", 0, ""};
      },
      [=](ScreenState& s) { progress(s, ContentStep::Game, ProgressPhase::Plan, 0); },
      [=](ScreenState& s) { progress(s, ContentStep::Assets, ProgressPhase::Plan, 0); },
      [=](ScreenState& s) { progress(s, ContentStep::Assets, ProgressPhase::Plan, 123456); },
      [=](ScreenState& s) { progress(s, ContentStep::Game, ProgressPhase::Fetch, 123456); },
      [=](ScreenState& s) { progress(s, ContentStep::Assets, ProgressPhase::Fetch, 123456); },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Done, ContentStep::Assets, kAssetsVersion, 123456, ""};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Failed, ContentStep::Game, "", 0, kStoreError};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Failed, ContentStep::Assets, "", 0, kStoreError};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Failed, ContentStep::Assets, "", 0, "", SpaceShortage{98765 * kMb, 12345 * kMb}};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::OfflineInstalled, ContentStep::Assets, kAssetsVersion, 0, ""};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::ListFailed, ContentStep::Game, "", 0, kStoreError};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::ListFailed, ContentStep::Assets, "", 0, kStoreError};
      },
      [](ScreenState& s) {
        s.Assets = {AssetsViewKind::Dev, ContentStep::Assets, "", 0, ""};
      },
      [](ScreenState& s) {
        // A failed start is set on top of finished assets, with a long path that has few places to
        // break.
        s.Assets = {AssetsViewKind::Done, ContentStep::Assets, kAssetsVersion, 0, ""};
        s.LaunchError = "CreateProcess: C:\\Games\\Vellmar Online\\games\\modern\\VellmarOnline.exe: acesso negado";
      },
  };
}

// Walks through the texts of all three groups in five languages and three window sizes, and checks
// that they fit, stay in their boxes and do not push the boxes out of place.
TEST_F(LauncherViewLayoutTest, EveryPlayAndStatusTextShowsWholeInItsBox) {
  std::vector<Variant> play = PlayTexts(), update = UpdateTexts(), assets = AssetsTexts();
  // The longest list sets the number of rounds, and the shorter ones start over. With 9, 8 and 16
  // variants there are 16 rounds; round 9 pairs play 0, update 1 and assets 9. Every variant is
  // drawn, but not every combination.
  std::size_t count = std::max({play.size(), update.size(), assets.size()});
  const QSize sizes[] = {{1024, 640}, {1280, 720}, {3840, 2160}};
  for (QSize size : sizes) {
    double zoom = MainLayout::ZoomOf(size.width(), size.height(), 1).Z;
    for (const char* language : {"por", "eng", "spn", "pol", "tha"}) {
      Show(size.width(), size.height(), StateIn(language));
      for (std::size_t i = 0; i < count; ++i) {
        // A fresh state for each round keeps a value set by one variant, such as LaunchError or
        // Speed, out of the next.
        ScreenState state = StateIn(language);
        state.Version = {kVersion, ChosenGame::Classic, kAssetsVersion, "2026.12.17.10", true};
        play[i % play.size()](state);
        update[i % update.size()](state);
        assets[i % assets.size()](state);
        ScreenDiff texts;
        // The diff is set by hand to the four text parts. News and language stay as Show drew
        // them, so redrawing them each round is not needed.
        texts.Update = texts.Assets = texts.Play = texts.Version = true;
        m_view->Render(state, texts);
        Settle();
        QWidget* button = Find("playButton");
        ASSERT_NE(button, nullptr);
        // The button has a fixed size, 300 x 72 px at zoom 1 and 600 x 144 px at zoom 2. A long
        // text has to fit into it and may not stretch it.
        EXPECT_EQ(button->size(), QSize(std::lround(300 * zoom), std::lround(72 * zoom)));
        QWidget* status = Find("statusBox");
        // The status box may grow with its text, but not past the window's lower edge or up into
        // the news panel.
        EXPECT_LE(InView(status).bottom(), m_view->height());
        EXPECT_LE(InView(Find("newsPanel")).bottom(), InView(status).top()) << "the news over the status box";
        // Pairs a text with the box it must stay in. ShowsWhole looks at the text within its own
        // block; the containment check then looks at the block within its box.
        struct Line {
          const char* name;
          QWidget* box;
        } lines[] = {{"playLabel", button},  {"playSubtitle", button}, {"updateLine", status},
                     {"assetsLine", status}, {"assetsLine2", status},  {"footer", status}};
        for (const Line& line : lines) {
          auto* text = Find<TextBlock>(line.name);
          ASSERT_NE(text, nullptr) << line.name;
          SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " + language + " " +
                       line.name + " \"" + text->text().toStdString() + "\"");
          EXPECT_TRUE(ShowsWhole(text));
          EXPECT_TRUE(InView(line.box).contains(InView(text))) << "outside its box";
        }
        // Both texts can lie inside the button and still overlap, which the checks above would not
        // notice.
        EXPECT_LE(InView(Find("playLabel")).bottom(), InView(Find("playSubtitle")).top()) << "label over subtitle";
      }
    }
  }
}

}  // namespace
}  // namespace vellmar
