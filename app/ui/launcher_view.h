#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "games/size2.h"
#include "texts/news_item.h"
#include "ui/main_layout.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vellmar {

class BorderBox;
class ClickPanel;
class CoverImage;
class GradientBox;
class LauncherController;
class OptionsView;
class TextBlock;
class VectorImageView;

/// The launcher's window content: the element tree built once, the layout pass that zooms it to
/// the window, and the render steps that show the controller's state. It draws only; every
/// decision is the controller's.
class LauncherView : public QWidget {
 public:
  explicit LauncherView(LauncherController& controller, QWidget* parent = nullptr);
  ~LauncherView() override;

  void RenderTexts();
  void RenderUpdate();
  void RenderAssets();
  void RenderPlay();
  void RenderVersion();
  void RenderGames();
  void RenderPicker();
  void RenderNews();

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

  /// The launcher's own version text and, when known, the chosen game's.
  std::string VersionText() const;
  std::optional<std::string> GameVersionText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void BuildNav();
  QWidget* BuildHero();
  QWidget* BuildBottom();
  void BuildPlay();
  void BuildPills();
  ClickPanel* Pill(double left, double right);
  ClickPanel* GameOption(const std::string& title, const std::string& subtitle, bool selected, bool disabled);
  QWidget* Featured(const NewsItem& item);
  QWidget* Row(const NewsItem& item, bool last);
  QWidget* Chip(const NewsItem& item);
  QWidget* Date(const NewsItem& item);
  void LayoutAll();
  void LayoutHero();
  void LayoutBar();
  void PlaceToggles();
  void SetLine(TextBlock* label, const std::string& text, const char* style);
  void SetBar(double fraction);
  /// The Play button's gradient for its disabled and hover state.
  void ApplyPlayFilter();
  /// Design units to device-independent pixels at the current zoom.
  int D(double units) const;
  double F(double units) const { return units * m_zoom.Z; }

  LauncherController& m_controller;
  MainLayout::Zoom m_zoom;
  bool m_firstPaint = true;
  double m_barFraction = 0;
  std::string m_versionText;

  CoverImage* m_background = nullptr;
  QWidget* m_veil = nullptr;
  QWidget* m_root = nullptr;
  BorderBox* m_nav = nullptr;
  QWidget* m_navRow = nullptr;
  std::vector<BorderBox*> m_navEntries;
  QWidget* m_hero = nullptr;
  QWidget* m_logo = nullptr;
  BorderBox* m_newsPanel = nullptr;
  QWidget* m_newsHeader = nullptr;
  TextBlock* m_newsTitle = nullptr;
  QScrollArea* m_newsScroll = nullptr;
  QWidget* m_newsList = nullptr;
  QWidget* m_bottom = nullptr;
  BorderBox* m_status = nullptr;
  TextBlock* m_updateLine = nullptr;
  TextBlock* m_assetsLine = nullptr;
  TextBlock* m_assetsLine2 = nullptr;
  TextBlock* m_footer = nullptr;
  BorderBox* m_track = nullptr;
  GradientBox* m_bar = nullptr;
  QWidget* m_games = nullptr;
  ClickPanel* m_play = nullptr;
  GradientBox* m_playFill = nullptr;
  TextBlock* m_playLabel = nullptr;
  TextBlock* m_playSub = nullptr;
  ClickPanel* m_languagePill = nullptr;
  ClickPanel* m_settingsPill = nullptr;
  TextBlock* m_settingsLabel = nullptr;
  BorderBox* m_dropDown = nullptr;
  OptionsView* m_options = nullptr;
};

}  // namespace vellmar
