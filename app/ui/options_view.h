#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/size2.h"
#include "games/game_settings.h"
#include "net/byte_rate_limiter.h"
#include "platform/process.h"
#include "texts/launcher_texts.h"

class QScrollArea;

namespace vellmar {

class BorderBox;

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
  /// The primary display's mode at `index`, none once there are no more; may throw.
  using ModeSource = std::function<std::optional<platform::DisplayMode>(int index)>;

  /// One line of the resolution list as shown: the size, its text, the aspect label followed by the
  /// tags (joined with " · "), whether it is the chosen size and whether it can be pressed.
  struct Row {
    Size2 Size;
    std::string Text;
    std::string Detail;
    bool Selected = false;
    bool Enabled = true;

    bool operator==(const Row&) const = default;
    friend void PrintTo(const Row& row, std::ostream* out) {
      *out << row.Size.ToString() << " \"" << row.Text << "\" \"" << row.Detail << "\" selected=" << row.Selected
           << " enabled=" << row.Enabled;
    }
  };

  /// Where the download limit is stored and applied; without a limiter the row changes nothing.
  struct DownloadLimitTarget {
    std::filesystem::path StateFile;
    std::shared_ptr<ByteRateLimiter> Limiter;
  };

  /// Starts hidden. With a parent the overlay follows the parent's size; the video settings are
  /// stored only through `settings`, the download limit only through `limit`.
  OptionsView(GameSettings settings, DownloadLimitTarget limit, TextsGetter texts, ScreenSizeGetter screenSize,
              LogSink log, QWidget* parent = nullptr);

  /// Called after `Save` and `Cancel`; none by default.
  void SetClosed(std::function<void()> closed) { m_closed = std::move(closed); }

  /// The game opens fullscreen.
  bool Fullscreen() const { return m_fullscreen; }
  /// 1 = borderless, 2 = exclusive; meaningful only while `Fullscreen`.
  int FullscreenMode() const { return m_fullscreenMode; }
  /// The chosen window size; none = the game's default.
  const std::optional<Size2>& Size() const { return m_size; }
  /// The chosen download limit in MB/s; 0 = none.
  std::int32_t DownloadLimitMBps() const { return m_limitMBps; }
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
  /// Windowed, borderless preselected, default size; nothing is written until `Save`.
  void Reset();
  /// Rebuilds the content from the choices and the current texts while the overlay is shown.
  void Render();

  /// The size's text form, or "default" for none.
  static std::string SizeLog(const std::optional<Size2>& size);
  /// Width, " × ", height.
  static std::string SizeText(Size2 size);

  /// The distinct sizes of the primary display's modes in the order first seen, read once per
  /// process; a failed enumeration is logged and leaves the list read so far.
  std::vector<Size2> MonitorModes() const;
  /// The distinct sizes of the modes `source` gives from index 0 upward until none, in the order
  /// first seen. An error is logged as "[launcher] opções: modos do monitor: " + message and gives
  /// the sizes read before it.
  static std::vector<Size2> ReadMonitorModes(const ModeSource& source, const LogSink& log);

  /// The resolution list for these choices: `GameSettings::Choices` with a tag for 1280x720 and one
  /// for the screen's own size; every row is disabled while fullscreen.
  static std::vector<Row> Rows(const LauncherTexts& texts, Size2 screen, const std::vector<Size2>& monitorModes,
                               const std::optional<Size2>& size, bool fullscreen);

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
  QWidget* BuildHeader(const LauncherTexts& texts);
  QWidget* BuildFullscreenCheck(const LauncherTexts& texts);
  QWidget* BuildSegments(const LauncherTexts& texts);
  QWidget* BuildResolutionList(const LauncherTexts& texts);
  QWidget* BuildDownloadLimit(const LauncherTexts& texts);
  void SaveDownloadLimit();
  QWidget* BuildButtons(const LauncherTexts& texts);
  void ScrollToSelected(int previousScroll);
  void PlaceCard();

  GameSettings m_settings;
  DownloadLimitTarget m_limit;
  TextsGetter m_texts;
  ScreenSizeGetter m_screenSize;
  LogSink m_log;
  std::function<void()> m_closed;

  bool m_fullscreen = false;
  int m_fullscreenMode = 1;
  std::optional<Size2> m_size;
  std::int32_t m_limitMBps = 0;

  double m_zoom = 1;
  BorderBox* m_card = nullptr;
  QWidget* m_content = nullptr;
  QPointer<QScrollArea> m_list;
  QPointer<QWidget> m_selectedRow;
};

}  // namespace vellmar
