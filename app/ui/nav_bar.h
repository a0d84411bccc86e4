#pragma once

#include <string>
#include <vector>

#include "ui/border_box.h"

namespace vellmar {

struct LauncherConfig;
class LauncherTexts;

/// The navigation bar at the top of the window: one entry per site link (site, register, ranking,
/// Discord), each with an icon, a title and a subtitle. Sizes are built in design units at one zoom.
class NavBar : public BorderBox {
  Q_OBJECT

 public:
  NavBar(const LauncherConfig& config, double zoom, QWidget* parent = nullptr);

  void RenderTexts(const LauncherTexts& texts);
  /// The band's side padding for a window `designWidth` units wide, and the entries' padding.
  void Fit(double designWidth, bool compact);

 signals:
  /// An entry was pressed.
  void OpenRequested(const std::string& url);
  /// The bar's height changed.
  void HeightChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int D(double units) const;

  double m_zoom;
  QWidget* m_band = nullptr;
  std::vector<BorderBox*> m_entries;
};

}  // namespace vellmar
