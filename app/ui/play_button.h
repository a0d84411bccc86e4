#pragma once

#include <string>

#include "ui/click_panel.h"

namespace vellmar {

class GradientBox;
class TextBlock;

/// The big Play button: a gradient with a badge, the play icon, a label and a subtitle. A disabled
/// button is drawn desaturated and darker, a hovered one brighter. Sizes are built in design units
/// at one zoom.
class PlayButton : public ClickPanel {
 public:
  explicit PlayButton(double zoom, QWidget* parent = nullptr);

  /// Shows `label` and `subtitle` (the tooltip joins them with " · ") and whether it takes input.
  void Show(const std::string& label, const std::string& subtitle, bool enabled);

 private:
  void ApplyFilter();
  int D(double units) const;

  double m_zoom;
  GradientBox* m_fill = nullptr;
  TextBlock* m_label = nullptr;
  TextBlock* m_subtitle = nullptr;
};

}  // namespace vellmar
