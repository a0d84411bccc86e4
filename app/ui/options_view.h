#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/size2.h"
#include "games/game_settings.h"
#include "texts/launcher_texts.h"
#include "ui/download_limit_choice.h"
#include "ui/video_choice.h"

namespace vellmar {

class BorderBox;
class OptionsLook;
class ResolutionList;

/// The overlay in which the player picks how the game window opens (windowed at a size, borderless
/// or exclusive fullscreen) and the download limit. It covers its parent, stays hidden until `Open`,
/// edits a copy of the stored settings and writes them only on `Save`, which also hands the limit to
/// the running downloads.
class OptionsView : public QWidget {
  Q_OBJECT

 public:
  /// The main view's current texts; asked on every render so a language change is followed.
  using TextsGetter = std::function<const LauncherTexts&()>;
  /// The size of the screen the window is on.
  using ScreenSizeGetter = std::function<Size2()>;
  /// Writes one line to the launcher log.
  using LogSink = std::function<void(const std::string&)>;
  /// Where the download limit is stored and applied.
  using DownloadLimitTarget = DownloadLimitChoice::Target;

  /// Starts hidden. With a parent the overlay follows the parent's size; the video settings are
  /// stored only through `settings`, the download limit only through `limit`.
  OptionsView(GameSettings settings, DownloadLimitTarget limit, TextsGetter texts, ScreenSizeGetter screenSize,
              LogSink log, QWidget* parent = nullptr);

  /// Called after `Save` and `Cancel`; none by default.
  void SetClosed(std::function<void()> closed) { m_closed = std::move(closed); }

  /// The game opens fullscreen.
  bool Fullscreen() const { return m_video.Fullscreen; }
  /// 1 = borderless, 2 = exclusive; meaningful only while `Fullscreen`.
  int FullscreenMode() const { return m_video.FullscreenMode; }
  /// The chosen window size; none = the game's default.
  const std::optional<Size2>& Size() const { return m_video.Size; }
  /// The chosen download limit in MB/s; 0 = none.
  std::int32_t DownloadLimitMBps() const { return m_limit.MBps(); }
  /// Whether the overlay is shown (opened and not yet saved or cancelled).
  bool IsOpen() const { return !isHidden(); }

  /// Choices as a player would make them (used by scripted runs); each renders again.
  void SetFullscreen(bool fullscreen);
  /// 2 selects exclusive fullscreen; any other value borderless.
  void SetFullscreenMode(int mode);
  void SetSize(std::optional<Size2> size);
  void SetDownloadLimit(std::int32_t mbps);

  /// The factor every length and text size of the card is multiplied by, as the main view zooms its
  /// content; 1 by default. Renders again when it changes.
  void SetZoom(double zoom);
  double Zoom() const { return m_zoom; }

  /// Loads the stored settings into the choices, shows and renders the overlay, takes the keyboard
  /// focus and logs the opening.
  void Open();
  /// Stores the choices, logs the result (also a failed write), hides and calls the closed callback.
  void Save();
  /// Logs, hides and calls the closed callback; nothing is written.
  void Cancel();
  /// Windowed, borderless preselected, default size and the configured download limit; nothing is
  /// written until `Save`, which then forgets the player's stored limit.
  void Reset();
  /// Rebuilds the content from the choices and the current texts while the overlay is shown.
  void Render();

  /// The size's text form, or "default" for none.
  static std::string SizeLog(const std::optional<Size2>& size);
  /// Width, " × ", height.
  static std::string SizeText(Size2 size);

  /// The distinct sizes of the primary display's modes, read once per process (`MonitorModeList`).
  std::vector<Size2> MonitorModes() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Close();
  void BuildCard();
  void StyleCard();
  QWidget* BuildContent(const LauncherTexts& texts);
  QWidget* BuildHeader(const OptionsLook& look, const LauncherTexts& texts);
  QWidget* BuildFullscreenCheck(const OptionsLook& look, const LauncherTexts& texts);
  QWidget* BuildSegments(const OptionsLook& look, const LauncherTexts& texts);
  QWidget* BuildDownloadLimit(const OptionsLook& look, const LauncherTexts& texts);
  QWidget* BuildButtons(const OptionsLook& look, const LauncherTexts& texts);
  void PlaceCard();

  GameSettings m_settings;
  TextsGetter m_texts;
  ScreenSizeGetter m_screenSize;
  LogSink m_log;
  std::function<void()> m_closed;

  VideoChoice m_video;
  DownloadLimitChoice m_limit;

  double m_zoom = 1;
  BorderBox* m_card = nullptr;
  QWidget* m_content = nullptr;
  QPointer<ResolutionList> m_list;
};

}  // namespace vellmar
