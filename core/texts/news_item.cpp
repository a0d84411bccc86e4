/*
 * Formats a news entry as one line of text; PrintTo streams the same line.
 */
#include "texts/news_item.h"

#include <fmt/format.h>

namespace vellmar {

std::string NewsItem::ToString() const {
  return fmt::format("NewsItem {{ Id = {}, Title = {}, Date = {}, TypeId = {}, Color = {}, Url = {} }}", Id, Title,
                     Date, TypeId, Color, Url);
}

}  // namespace vellmar
