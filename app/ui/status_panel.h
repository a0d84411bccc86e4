#pragma once

#include <QWidget>
#include <string>

#include "config/game_choice.h"

namespace vellmar {

class BorderBox;
class ClickPanel;
class GradientBox;
class PlayButton;
class TextBlock;
struct ScreenState;

/// The bottom of the window: the status box with the update line, the assets lines, the progress
/// bar and the version footer, the game options and the Play button. Renders parts of a
/// ScreenState; sizes are built in design units at one zoom.
class StatusPanel : public QWidget {
  Q_OBJECT

 public:
  StatusPanel(double zoom, QWidget* parent = nullptr);

  void RenderUpdate(const ScreenState& state);
  /// Both assets lines and the progress bar.
  void RenderAssets(const ScreenState& state);
  void RenderPlay(const ScreenState& state);
  void RenderVersion(const ScreenState& state);
  void RenderGames(const ScreenState& state);
  /// The side margins for a window `designWidth` units wide and the compact paddings.
  void Fit(double designWidth, bool compact);
  PlayButton& Play() { return *m_play; }

 signals:
  void PlayPressed();
  void GamePicked(ChosenGame game);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ClickPanel* GameOption(const std::string& title, const std::string& subtitle, bool selected, bool disabled);
  void SetLine(TextBlock* label, const std::string& text, const char* style);
  void LayoutBar();
  /// A text block of `size` units that shrinks down to `minSize` units, then wraps onto `maxLines`.
  TextBlock* FittingLine(double size, double minSize, int maxLines, const QColor& colour) const;
  void PlaceFooter();
  int D(double units) const;

  double m_zoom;
  BorderBox* m_status = nullptr;
  TextBlock* m_updateLine = nullptr;
  TextBlock* m_assetsLine = nullptr;
  TextBlock* m_assetsLine2 = nullptr;
  TextBlock* m_footer = nullptr;
  QWidget* m_lastRow = nullptr;
  BorderBox* m_track = nullptr;
  GradientBox* m_bar = nullptr;
  QWidget* m_games = nullptr;
  PlayButton* m_play = nullptr;
};

}  // namespace vellmar
