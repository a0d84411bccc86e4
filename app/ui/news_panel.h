#pragma once

#include <optional>
#include <string>
#include <vector>

#include "texts/news_item.h"
#include "ui/border_box.h"

class QScrollArea;

namespace vellmar {

class LauncherTexts;
class TextBlock;

/// The news panel of the window: a header over a scrollable list whose first entry is featured.
/// Sizes are built in design units at one zoom.
class NewsPanel : public BorderBox {
  Q_OBJECT

 public:
  NewsPanel(double zoom, QWidget* parent = nullptr);

  /// Shows `news` in `language`: the loading text while it is none, the empty text for no entries.
  void Render(const std::optional<std::vector<NewsItem>>& news, const std::string& language);
  /// The header's height in device-independent pixels.
  int HeaderHeight() const;
  /// The list's desired height when the panel is `width` pixels wide.
  int ListHeightFor(int width) const;

 signals:
  /// An entry was pressed.
  void OpenRequested(const std::string& url);
  /// The list was filled again: the panel's place must be computed again.
  void Refilled();

 private:
  QWidget* Featured(const NewsItem& item, const LauncherTexts& texts, const std::string& language);
  QWidget* Row(const NewsItem& item, bool last, const LauncherTexts& texts, const std::string& language);
  QWidget* Chip(const NewsItem& item, const LauncherTexts& texts);
  QWidget* Date(const NewsItem& item, const std::string& language);
  /// Gives the tag and date column of every row the same width, wide enough for the longest tag.
  void FitMetaColumn();
  int D(double units) const;
  double F(double units) const { return units * m_zoom; }

  double m_zoom;
  QWidget* m_header = nullptr;
  TextBlock* m_title = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_list = nullptr;
};

}  // namespace vellmar
