/*
 * Drives the options overlay as a player would, with mouse and key events sent to its widgets, and
 * then checks what reached the files, the rate limiter, the log and the closed callback. Open
 * loads the stored choices into the view, Save writes and applies them, and Cancel drops them;
 * both ways out close the overlay. The fixture keeps the language and the screen size in members
 * that the view reads through callbacks, so a test can change them midway. The tests without the
 * fixture cover the list of sizes, their text forms and the reading of monitor modes.
 */
#include "ui/options_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "config/download_limit.h"
#include "support/temp_dir.h"
#include "ui/click_panel.h"
#include "ui/main_layout.h"
#include "ui/monitor_mode_list.h"
#include "ui/resolution_list.h"
#include "ui/style.h"
#include "ui/text_block.h"

namespace vellmar {
namespace {

// Puts one overlay on a plain label that stands in for the launcher window. Tests that need other
// settings build a second OptionsView on the same label.
class OptionsViewTest : public testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QLabel>();
    window->resize(1280, 720);
    window->setAutoFillBackground(true);
    window->setPalette(QPalette(Style::Background));
    // The view is created with the window as its parent, which owns it, so the fixture never
    // deletes it. The callbacks capture `this` and read `language` and `screen` at the time of the
    // call.
    view = new OptionsView(
        GameSettings(userDir.Path()), {userDir / "state.json", limiter},
        [this]() -> const LauncherTexts& { return LauncherTexts::For(language); }, [this] { return screen; },
        [this](const std::string& line) { log.push_back(line); }, window.get());
    // Counts the closings, so a test can tell one call from none or two.
    view->SetClosed([this] { ++closed; });
    window->show();
  }

  // Makes a separate object on the same folder, so a check reads what was stored and not the
  // choices held by the view.
  GameSettings Settings() const { return GameSettings(userDir.Path()); }

  template <typename T = ClickPanel>
  T* Find(const char* name) const {
    return view->findChild<T*>(name);
  }

  QList<ClickPanel*> Rows() const { return view->findChildren<ClickPanel*>("resolutionRow"); }

  // A row is known by its first text, in the form SizeText gives: {1600, 900} looks for "1600 ×
  // 900". A size not on offer gives null, which Click reports as a failure.
  ClickPanel* RowOf(Size2 size) const {
    for (ClickPanel* row : Rows()) {
      if (row->findChildren<TextBlock*>().front()->text().toStdString() == OptionsView::SizeText(size)) return row;
    }
    return nullptr;
  }

  // Sends a press and a release to the middle of the widget. The events go straight to it without
  // hit testing, so a row scrolled out of sight can be clicked too. On null the assertion leaves
  // only this helper, and the test goes on.
  static void Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // On release the changed button is still the left one, but none is held any more, hence
    // NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }

  // Sent to the view itself, whether or not it has the focus.
  void PressEscape() {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &escape);
  }

  test::TempDir userDir;
  std::shared_ptr<ByteRateLimiter> limiter = std::make_shared<ByteRateLimiter>();
  std::string language = "eng";
  Size2 screen{1920, 1080};
  std::vector<std::string> log;
  int closed = 0;
  // Declared after the members the callbacks use, so the window and the view in it are destroyed
  // while those members still exist.
  std::unique_ptr<QLabel> window;
  OptionsView* view = nullptr;
};

TEST_F(OptionsViewTest, OpensWithoutStoredSettingsAndSavesTheDefaults) {
  view->Open();
  EXPECT_TRUE(view->IsOpen());
  EXPECT_EQ(view->geometry(), window->rect());
  EXPECT_EQ(window->focusWidget(), view);
  EXPECT_FALSE(view->Fullscreen());
  // Borderless is preselected even with fullscreen off, so ticking the box leads to mode 1 unless
  // the player picks exclusive.
  EXPECT_EQ(view->FullscreenMode(), 1);
  EXPECT_EQ(view->Size(), std::nullopt);
  EXPECT_TRUE(Find("borderlessSegment")->Disabled());

  Click(Find("saveButton"));
  EXPECT_FALSE(view->IsOpen());
  EXPECT_EQ(closed, 1);
  // The whole log is compared, so saving an unchanged download limit must not add a line.
  EXPECT_EQ(log, (std::vector<std::string>{"[launcher] opções: abertas (modo 0, tamanho default)",
                                           "[launcher] opções: salvas (modo 0, tamanho default)"}));
  EXPECT_EQ(Settings().WindowMode(), 0);
  EXPECT_EQ(Settings().Resolution(), std::nullopt);
  // Mode 0 is also what the view opens with when there is no file, so the raw text is needed to
  // show that the value was written.
  EXPECT_NE(test::ReadFile(Settings().VideoPath()).find("windowMode=0"), std::string::npos);
}

TEST_F(OptionsViewTest, ExclusiveFullscreenAndASizeSurviveReopening) {
  view->Open();
  // The size has to be picked first, because ticking fullscreen disables the rows and a click on
  // them then changes nothing.
  Click(RowOf({1600, 900}));
  Click(Find("fullscreenCheck"));
  // This segment takes clicks only after fullscreen is ticked, so the two clicks cannot be
  // swapped.
  Click(Find("exclusiveSegment"));
  EXPECT_TRUE(view->Fullscreen());
  EXPECT_EQ(view->FullscreenMode(), 2);
  view->Save();
  EXPECT_EQ(log.back(), "[launcher] opções: salvas (modo 2, tamanho 1600x900)");
  EXPECT_EQ(Settings().WindowMode(), 2);
  EXPECT_EQ(Settings().Resolution(), (Size2{1600, 900}));

  view->Open();
  EXPECT_EQ(log.back(), "[launcher] opções: abertas (modo 2, tamanho 1600x900)");
  EXPECT_TRUE(view->Fullscreen());
  EXPECT_EQ(view->FullscreenMode(), 2);
  EXPECT_EQ(view->Size(), (Size2{1600, 900}));
  EXPECT_FALSE(Find("exclusiveSegment")->Disabled());
}

// Finds the segment by its "mbps" property, where 0 stands for no limit. It takes the view as a
// parameter because one test builds views of its own.
ClickPanel* LimitSegment(const OptionsView* view, int mbps) {
  for (ClickPanel* segment : view->findChildren<ClickPanel*>("downloadLimitSegment")) {
    if (segment->property("mbps").toInt() == mbps) return segment;
  }
  return nullptr;
}

TEST_F(OptionsViewTest, TheDownloadLimitIsStoredAndAppliedOnSaveOnly) {
  // The limiter counts in bytes per second, so 2 * 1048576 is 2 MB/s. No limit has been stored
  // yet, so the preselection has to come from the limiter.
  limiter->SetRate(2 * 1048576.0);
  view->Open();
  EXPECT_EQ(view->DownloadLimitMBps(), 2) << "the limit in force is preselected";
  EXPECT_EQ(view->findChildren<ClickPanel*>("downloadLimitSegment").size(), 7);
  Click(LimitSegment(view, 10));
  EXPECT_EQ(view->DownloadLimitMBps(), 10);
  EXPECT_EQ(limiter->Rate(), 2 * 1048576.0) << "nothing applies before Save";
  view->Cancel();
  // Cancel leaves no stored limit at all, which Read reports as nullopt.
  EXPECT_EQ(DownloadLimit::Read(userDir / "state.json"), std::nullopt);

  view->Open();
  Click(LimitSegment(view, 10));
  Click(Find("saveButton"));
  EXPECT_EQ(limiter->Rate(), 10 * 1048576.0);
  EXPECT_EQ(DownloadLimit::Read(userDir / "state.json"), 10);
  EXPECT_EQ(log.back(), "[launcher] opções: limite de download 10 MB/s");

  view->Open();
  EXPECT_EQ(view->DownloadLimitMBps(), 10);
  Click(LimitSegment(view, 0));
  view->Save();
  EXPECT_EQ(limiter->Rate(), 0);
  // Switching the limit off is stored as 0, a choice of the player's, and is different from
  // nullopt, where nothing is stored.
  EXPECT_EQ(DownloadLimit::Read(userDir / "state.json"), 0);
  EXPECT_EQ(log.back(), "[launcher] opções: limite de download desligado");
}

// A reset gives up the stored limit instead of storing the configured one in its place. Otherwise
// a later change of the configuration would have no effect.
TEST_F(OptionsViewTest, RestoreDefaultsReturnsToTheConfiguredLimitAndForgetsTheStoredOne) {
  // `configured` is what applies and `shown` is the whole number the view reports: 2.5 shows as 3,
  // yet 2.5 is logged and applied.
  struct Case {
    const char* name;
    double configured;
    std::int32_t shown;
    const char* logged;
  } cases[] = {
      {"nothing configured", 0, 0, "[launcher] opções: limite de download desligado"},
      {"a configured limit", 5, 5, "[launcher] opções: limite de download 5 MB/s"},
      {"a configured fraction", 2.5, 3, "[launcher] opções: limite de download 2.5 MB/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::filesystem::path stateFile = dir / "state.json";
    // The limit is stored as the text "10" and read back as the number 10. The "game" entry is
    // there to show that saving keeps the other entries.
    test::WriteFile(stateFile, R"({"game": "classic", "downloadLimitMBps": "10"})");
    // The limiter starts at the stored rate, as if that limit were already in force.
    auto stored = std::make_shared<ByteRateLimiter>(10 * 1048576.0);
    OptionsView options(
        GameSettings(dir.Path()), {stateFile, stored, c.configured},
        []() -> const LauncherTexts& { return LauncherTexts::For("eng"); },
        [] {
          return Size2{1920, 1080};
        },
        [this](const std::string& line) { log.push_back(line); }, window.get());

    options.Open();
    EXPECT_EQ(options.DownloadLimitMBps(), 10);
    Click(options.findChild<ClickPanel*>("resetButton"));
    EXPECT_EQ(options.DownloadLimitMBps(), c.shown);
    // The reset has changed only the view so far, so leaving with Cancel must keep both the file
    // and the limiter at 10.
    options.Cancel();
    EXPECT_EQ(DownloadLimit::Read(stateFile), 10) << "nothing changes before Save";
    EXPECT_EQ(stored->Rate(), 10 * 1048576.0);

    options.Open();
    Click(options.findChild<ClickPanel*>("resetButton"));
    options.Save();
    // The exact rate counts here, not the rounded one shown: 2.5 gives 2621440 bytes per second,
    // not 3145728.
    EXPECT_EQ(stored->Rate(), c.configured * 1048576.0);
    EXPECT_EQ(DownloadLimit::Read(stateFile), std::nullopt) << "a later change of the configuration counts again";
    EXPECT_NE(test::ReadFile(stateFile).find(R"("game": "classic")"), std::string::npos);
    EXPECT_EQ(log.back(), c.logged);

    // A choice made after the reset is the player's own again.
    options.Open();
    Click(options.findChild<ClickPanel*>("resetButton"));
    Click(LimitSegment(&options, 20));
    options.Save();
    EXPECT_EQ(DownloadLimit::Read(stateFile), 20);
    EXPECT_EQ(stored->Rate(), 20 * 1048576.0);
  }
}

// The stored mode joins two choices: 0 with fullscreen off, otherwise the fullscreen mode, 1 for
// borderless or 2 for exclusive.
TEST_F(OptionsViewTest, BorderlessIsStoredAsModeOne) {
  view->Open();
  view->SetFullscreen(true);
  view->SetFullscreenMode(1);
  view->Save();
  EXPECT_EQ(log.back(), "[launcher] opções: salvas (modo 1, tamanho default)");
  EXPECT_EQ(Settings().WindowMode(), 1);
}

TEST_F(OptionsViewTest, EscapeCancelsOnlyWhileOpen) {
  // Before Open the key must do nothing: no log line and no call of the closed callback.
  PressEscape();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(closed, 0);

  view->Open();
  PressEscape();
  EXPECT_FALSE(view->IsOpen());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(log.back(), "[launcher] opções: fechadas sem salvar");
  // Cancelling must not even create the settings file.
  EXPECT_FALSE(std::filesystem::exists(Settings().VideoPath()));
}

TEST_F(OptionsViewTest, ResetThenCancelLeavesTheStoredSettings) {
  // The fps entry is not one the overlay sets. Comparing the whole text afterwards shows that
  // Cancel rewrote nothing, not even in another layout.
  test::WriteFile(Settings().VideoPath(), "[video]\nwindowMode=2\nresolution=\"1600x900\"\nfps=60\n");
  const std::string before = test::ReadFile(Settings().VideoPath());
  view->Open();
  Click(Find("resetButton"));
  EXPECT_FALSE(view->Fullscreen());
  EXPECT_EQ(view->FullscreenMode(), 1);
  EXPECT_EQ(view->Size(), std::nullopt);
  Click(Find("cancelButton"));
  EXPECT_EQ(log.back(), "[launcher] opções: fechadas sem salvar");
  EXPECT_EQ(test::ReadFile(Settings().VideoPath()), before);
}

TEST_F(OptionsViewTest, CloseButtonCancels) {
  view->Open();
  EXPECT_EQ(Find("closeButton")->size(), QSize(26, 26));
  EXPECT_EQ(Find("closeButton")->toolTip(), "Close");
  Click(Find("closeButton"));
  EXPECT_FALSE(view->IsOpen());
  EXPECT_EQ(log.back(), "[launcher] opções: fechadas sem salvar");
}

// A failed write must not keep the player in the overlay: it closes as usual, and the failure is
// added to the log line.
TEST_F(OptionsViewTest, AFailedWriteIsLoggedAndStillCloses) {
  // A regular file takes the place of the parent folder, so "blocker/user" cannot be created and
  // the write fails.
  test::WriteFile(userDir / "blocker", "a file where the settings folder should be");
  // The empty second argument gives neither a state file nor a limiter, so the overlay has to work
  // without them.
  OptionsView blocked(
      GameSettings(userDir / "blocker" / "user"), {},
      []() -> const LauncherTexts& { return LauncherTexts::For("eng"); },
      [] {
        return Size2{1920, 1080};
      },
      [this](const std::string& line) { log.push_back(line); }, window.get());
  blocked.Open();
  blocked.SetSize(Size2{1280, 720});
  blocked.Save();
  EXPECT_FALSE(blocked.IsOpen());
  EXPECT_EQ(log.back(), "[launcher] opções: salvas (modo 0, tamanho 1280x720) FALHOU a gravação");
}

TEST_F(OptionsViewTest, RowsShowTheSelectionAndAreDisabledWhileFullscreen) {
  view->Open();
  // A 1920x1080 screen offers eight sizes; the first case of ResolutionListRowsTest lists them.
  ASSERT_EQ(Rows().size(), 8);
  for (ClickPanel* row : Rows()) EXPECT_FALSE(row->Disabled());

  Click(RowOf({1920, 1080}));
  EXPECT_EQ(view->Size(), (Size2{1920, 1080}));
  // The selected row has a visible background while the others have a fully transparent one.
  EXPECT_GT(RowOf({1920, 1080})->Background()->alpha(), 0);
  EXPECT_EQ(RowOf({1280, 720})->Background()->alpha(), 0);
  Click(Find("fullscreenCheck"));
  ASSERT_EQ(Rows().size(), 8);
  for (ClickPanel* row : Rows()) EXPECT_TRUE(row->Disabled());
  // The click reaches the disabled row, and the earlier choice has to stay. It is kept for when
  // fullscreen is switched off again.
  Click(RowOf({1280, 720}));
  EXPECT_EQ(view->Size(), (Size2{1920, 1080}));

  QLabel* hint = nullptr;
  for (TextBlock* text : view->findChildren<TextBlock*>()) {
    if (text->text().startsWith("In fullscreen")) hint = text;
  }
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "In fullscreen the game uses the monitor resolution (1920 × 1080).");
}

TEST_F(OptionsViewTest, SelectedRowIsScrolledIntoView) {
  // With less height than the usual 720 the eight rows no longer fit. The stored 1920x1080 is the
  // last of them and would be out of sight without scrolling.
  window->resize(1280, 560);
  test::WriteFile(Settings().VideoPath(), "[video]\nresolution=\"1920x1080\"\n");
  view->Open();
  auto* list = Find<QScrollArea>("resolutionList");
  ASSERT_NE(list, nullptr);
  EXPECT_GT(list->verticalScrollBar()->value(), 0);
  QRect visible = list->viewport()->rect();
  ClickPanel* selected = RowOf({1920, 1080});
  // The row's position is mapped to the viewport, so the check covers the row as scrolled and asks
  // for all of it, not just an edge. No events are processed in between, so Open itself must have
  // scrolled.
  QRect placed(selected->mapTo(list->viewport(), QPoint(0, 0)), selected->size());
  EXPECT_TRUE(visible.contains(placed)) << placed.y() << " in " << visible.height();
}

// The view does not follow the language by itself here; Render reads it again and replaces the
// texts while the overlay stays open.
TEST_F(OptionsViewTest, RenderFollowsTheCurrentLanguage) {
  view->Open();
  EXPECT_EQ(Find<TextBlock>("optionsTitle")->text(), "Game options");
  language = "por";
  view->Render();
  EXPECT_EQ(Find<TextBlock>("optionsTitle")->text(), "Opções do jogo");
  EXPECT_EQ(Find("closeButton")->toolTip(), "Fechar");
}

TEST_F(OptionsViewTest, ZoomScalesTheCard) {
  window->resize(3840, 2160);
  screen = {3840, 2160};
  view->Open();
  // The zoom changes after Open, so widgets already laid out must be resized. The numbers below
  // are twice the units: 500 for the card, 26 for the close button, 38 for a row and 16 for the
  // title.
  view->SetZoom(2);
  EXPECT_EQ(Find<QWidget>("optionsCard")->width(), 1000);
  EXPECT_EQ(Find("closeButton")->size(), QSize(52, 52));
  EXPECT_EQ(Rows().front()->height(), 76);
  int rows = static_cast<int>(Rows().size());
  // Rows are 38 units high with 2 between them. Eight rows would give 2 * (8 * 38 + 7 * 2) = 636
  // px.
  EXPECT_EQ(Find<QScrollArea>("resolutionList")->height(), 2 * (rows * 38 + (rows - 1) * 2)) << "every row shows";
  EXPECT_EQ(Find<TextBlock>("optionsTitle")->font().pixelSize(), 32);
}

// Window and screen vary separately: the screen decides how many sizes are on offer, the window
// how much room they get.
TEST_F(OptionsViewTest, TheListScrollsOnlyWhenTheWindowLacksTheHeight) {
  struct Case {
    QSize window;
    Size2 screen;
  } cases[] = {
      {{1024, 640}, {1024, 640}},   {{1280, 720}, {1280, 720}},   {{3840, 2160}, {3840, 2160}},
      {{3840, 2160}, {1920, 1080}}, {{1920, 1080}, {1920, 1080}},
  };
  for (const Case& c : cases) {
    for (const char* code : {"por", "eng", "spn", "pol", "tha"}) {
      SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) + " on " +
                   c.screen.ToString() + " " + code);
      window->resize(c.window);
      screen = c.screen;
      language = code;
      view->SetZoom(MainLayout::ZoomOf(c.window.width(), c.window.height(), 1).Z);
      view->Open();
      // The scroll bar appears on a queued call, so asking before the events have run would find
      // it hidden in any case.
      QApplication::processEvents();
      auto* list = Find<QScrollArea>("resolutionList");
      ASSERT_NE(list, nullptr);
      EXPECT_FALSE(list->verticalScrollBar()->isVisible());
      EXPECT_TRUE(window->rect().contains(Find<QWidget>("optionsCard")->geometry()));
      // Closes the overlay so that the next round opens it afresh with its own screen and
      // language.
      view->Cancel();
    }
  }
}

// Rows are ordered by area, not by width: 1280 × 720 (921600) comes before 1152 × 864 (995328).
// Sizes larger than the screen in either direction are left out, so a 1280x720 screen does not
// offer 1024 × 768. The reported mode 640x480 is dropped as well, but a stored 800x600 stays
// because it is the player's choice. 1366 × 768 counts as 16:9 although its ratio is slightly off.
TEST(ResolutionListRowsTest, OffersTheChoicesWithAspectsAndTags) {
  struct Case {
    const char* name;
    Size2 screen;
    std::vector<Size2> modes;
    std::optional<Size2> size;
    bool fullscreen;
    // The last two values of a row tell whether it is selected and whether it can be clicked;
    // fullscreen turns the latter off.
    std::vector<ResolutionList::Row> rows;
  };
  const Case cases[] = {
      {"full hd screen, 1600x900 chosen",
       {1920, 1080},
       {},
       Size2{1600, 900},
       false,
       {{{1024, 768}, "1024 × 768", "4:3", false, true},
        {{1280, 720}, "1280 × 720", "16:9 · default", false, true},
        {{1280, 800}, "1280 × 800", "16:10", false, true},
        {{1366, 768}, "1366 × 768", "16:9", false, true},
        {{1440, 900}, "1440 × 900", "16:10", false, true},
        {{1600, 900}, "1600 × 900", "16:9", true, true},
        {{1680, 1050}, "1680 × 1050", "16:10", false, true},
        {{1920, 1080}, "1920 × 1080", "16:9 · monitor", false, true}}},
      {"small screen in fullscreen",
       {1280, 720},
       {},
       std::nullopt,
       true,
       {{{1280, 720}, "1280 × 720", "16:9 · default · monitor", false, false}}},
      {"monitor mode and a small stored size",
       {1280, 1024},
       {{1152, 864}, {640, 480}},
       Size2{800, 600},
       false,
       {{{800, 600}, "800 × 600", "4:3", true, true},
        {{1024, 768}, "1024 × 768", "4:3", false, true},
        {{1280, 720}, "1280 × 720", "16:9 · default", false, true},
        {{1152, 864}, "1152 × 864", "4:3", false, true},
        {{1280, 800}, "1280 × 800", "16:10", false, true},
        {{1280, 1024}, "1280 × 1024", "5:4 · monitor", false, true}}},
  };
  const LauncherTexts& texts = LauncherTexts::For("eng");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolutionList::Rows(texts, c.screen, c.modes, c.size, c.fullscreen), c.rows);
  }
}

// The log uses a plain "x" without spaces and the window a "×" with spaces. A missing size is
// logged as "default".
TEST(OptionsViewSizesTest, LogAndDisplayForms) {
  EXPECT_EQ(OptionsView::SizeLog(std::nullopt), "default");
  EXPECT_EQ(OptionsView::SizeLog(Size2{1600, 900}), "1600x900");
  EXPECT_EQ(OptionsView::SizeText({3840, 2160}), "3840 × 2160");
}

TEST(MonitorModeListTest, DistinctSizesInOrderAndAFailureKeepsWhatWasRead) {
  // Five modes with two repeats. The first occurrence sets the place, so three sizes remain in the
  // order reported.
  std::vector<platform::DisplayMode> reported{{1920, 1080}, {1280, 720}, {1920, 1080}, {1024, 768}, {1280, 720}};
  std::vector<std::string> log;
  auto sink = [&log](const std::string& line) { log.push_back(line); };
  // Stands in for the system's list: it is asked by index, and nullopt marks the end.
  auto source = [&](int index) -> std::optional<platform::DisplayMode> {
    if (index >= static_cast<int>(reported.size())) return std::nullopt;
    return reported[static_cast<std::size_t>(index)];
  };
  EXPECT_EQ(MonitorModeList::Read(source, sink), (std::vector<Size2>{{1920, 1080}, {1280, 720}, {1024, 768}}));
  EXPECT_TRUE(log.empty());

  // Fails on the third mode. This source never returns nullopt for the indexes before that, so the
  // exception alone ends the reading; the two sizes already read are kept and one line is logged.
  auto failing = [&](int index) -> std::optional<platform::DisplayMode> {
    if (index == 2) throw std::runtime_error("EnumDisplaySettings falhou");
    return reported[static_cast<std::size_t>(index)];
  };
  EXPECT_EQ(MonitorModeList::Read(failing, sink), (std::vector<Size2>{{1920, 1080}, {1280, 720}}));
  EXPECT_EQ(log, std::vector<std::string>{"[launcher] opções: modos do monitor: EnumDisplaySettings falhou"});
}

TEST_F(OptionsViewTest, RendersTheOpenOverlay) {
  // The picture is scaled to cover 1280x720 without distortion, so it may stand out on one side;
  // the grab still has the size of the window.
  window->setPixmap(
      Style::Bitmap("background.jpg").scaled(1280, 720, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  test::WriteFile(Settings().VideoPath(), "[video]\nwindowMode=0\nresolution=\"1600x900\"\n");
  view->Open();
  // The list shows its scroll bar on a queued call.
  QApplication::processEvents();
  QImage picture = window->grab().toImage();
  EXPECT_EQ(picture.size(), QSize(1280, 720));
  // The image is written beside the gallery picture named at build time and not into the temporary
  // folder, so it remains after the run. If that folder is missing, save returns false and the
  // test fails.
  auto png = std::filesystem::path(VELLMAR_GALLERY_PNG).parent_path() / "options-overlay.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(png.string())));
}

}  // namespace
}  // namespace vellmar
