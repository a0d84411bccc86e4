/*
 * Formats a start-page link as one line of text, with its id spelled as a word.
 */
#include "texts/site_link.h"

#include <fmt/format.h>

#include <string_view>

namespace vellmar {
namespace {

std::string_view NameOf(SiteLinkId id) {
  switch (id) {
    case SiteLinkId::Site: return "Site";
    case SiteLinkId::Register: return "Register";
    case SiteLinkId::Ranking: return "Ranking";
    case SiteLinkId::Discord: return "Discord";
  }
  // Reached only by a value cast from outside the four enumerators.
  return "?";
}

}  // namespace

std::string SiteLink::ToString() const { return fmt::format("SiteLink {{ Id = {}, Url = {} }}", NameOf(Id), Url); }

}  // namespace vellmar
