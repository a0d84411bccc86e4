#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "base/size2.h"
#include "config/game_choice.h"
#include "ui/main_layout.h"

namespace vellmar {

class CoverImage;
class NavBar;
class NewsPanel;
class OptionsView;
class Session;
class StatusPanel;
class TogglePills;
struct ScreenDiff;
struct ScreenState;

/// The launcher's window content: the element tree built once per zoom, the layout pass that zooms
/// it to the window, and the render steps that show a ScreenState. It draws only: every fact comes
/// from the record it is given, and the player's actions leave as signals.
class LauncherView : public QWidget {
  Q_OBJECT

 public:
  /// `session` gives the site links, the video settings the options overlay edits and the log.
  explicit LauncherView(Session& session, QWidget* parent = nullptr);
  ~LauncherView() override;

  /// Shows `state`; only the parts `parts` names are rendered again.
  void Render(const ScreenState& state, const ScreenDiff& parts);

  /// Presses the settings pill as a player would (unless it is disabled).
  void PressSettings();
  /// Presses the Play button as a player would (unless it is disabled).
  void PressPlay();
  void HideLanguageDropDown();
  OptionsView& Options() { return *m_options; }

  /// The pixel size of the screen showing the window, else of the primary screen, else 1920 x 1080.
  Size2 ScreenSize() const;
  /// Opens `url` with the system's handler when it is an HTTPS address.
  void OpenExternal(const std::string& url);

 signals:
  void PlayPressed();
  void GamePicked(ChosenGame game);
  void LanguagePicked(const std::string& code);
  /// Once, after the first frame has been drawn.
  void FirstFrameShown();
  /// The window starts to close.
  void Closing();
  /// The element tree was built again (a new zoom): everything must be rendered again.
  void Rebuilt();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  QWidget* BuildHero();
  void LayoutAll();
  void LayoutHero();
  void PlaceToggles();
  /// Design units to device-independent pixels at the current zoom.
  int D(double units) const;

  Session& m_session;
  MainLayout::Zoom m_zoom;
  bool m_firstPaint = true;
  CoverImage* m_background = nullptr;
  QWidget* m_veil = nullptr;
  QWidget* m_root = nullptr;
  NavBar* m_nav = nullptr;
  QWidget* m_hero = nullptr;
  QWidget* m_logo = nullptr;
  NewsPanel* m_news = nullptr;
  StatusPanel* m_bottom = nullptr;
  TogglePills* m_toggles = nullptr;
  OptionsView* m_options = nullptr;
};

}  // namespace vellmar
