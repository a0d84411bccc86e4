#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/size2.h"
#include "texts/launcher_texts.h"
#include "ui/border_box.h"

class QScrollArea;

namespace vellmar {

class OptionsLook;

/// The options card's resolution list: a framed column of sizes that shows every row and scrolls only
/// when it is given less height than they need; pressing a row that is enabled picks its size.
class ResolutionList : public BorderBox {
 public:
  /// One line of the list as shown: the size, its text, the aspect label followed by the tags
  /// (joined with " · "), whether it is the chosen size and whether it can be pressed.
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

  /// The list for these choices: `GameSettings::Choices` with a tag for 1280x720 and one for the
  /// screen's own size; every row is disabled while fullscreen.
  static std::vector<Row> Rows(const LauncherTexts& texts, Size2 screen, const std::vector<Size2>& monitorModes,
                               const std::optional<Size2>& size, bool fullscreen);

  ResolutionList(const OptionsLook& look, const std::vector<Row>& rows, std::function<void(Size2)> picked);

  /// How far the list is scrolled, in pixels.
  int ScrollValue() const;
  void ScrollToTop();
  /// Scrolls to `previous`, then as little as brings the selected row, if any, into view.
  void ScrollToSelected(int previous);

 private:
  QWidget* BuildRow(const OptionsLook& look, const Row& row);
  void BuildScroll(const OptionsLook& look, QWidget* column, int count);

  std::function<void(Size2)> m_picked;
  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_selected;
  int m_margin = 0;
};

}  // namespace vellmar
