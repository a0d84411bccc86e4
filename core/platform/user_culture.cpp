#include "platform/user_culture.h"

#include <algorithm>
#include <string>

#include "base/text.h"

namespace vellmar::platform {
namespace {

// Languages whose numbers take a decimal comma (ISO 639 codes); every other language writes a point.
constexpr std::string_view kCommaLanguages[] = {
    "af", "az", "be", "bg", "br", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo", "fr", "fy",
    "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lb", "lt", "lv", "mk", "nb", "nl", "nn", "no",
    "oc", "pl", "pt", "ro", "ru", "se", "sk", "sl", "sq", "sr", "sv", "tg", "tk", "tr", "uk", "uz", "vi"};

// Territories that write a point although their language writes a comma, and the reverse.
struct TerritoryRule {
  std::string_view Language;
  std::string_view Territory;
  std::string_view Separator;
};
constexpr TerritoryRule kTerritoryRules[] = {
    {"de", "CH", "."}, {"de", "LI", "."}, {"it", "CH", "."}, {"es", "MX", "."}, {"es", "US", "."},
    {"es", "PR", "."}, {"es", "DO", "."}, {"es", "GT", "."}, {"es", "HN", "."}, {"es", "NI", "."},
    {"es", "PA", "."}, {"es", "SV", "."}, {"en", "ZA", ","},
};

std::string_view UpTo(std::string_view name, std::string_view stops) {
  return name.substr(0, std::min(name.size(), name.find_first_of(stops)));
}

}  // namespace

NumberCulture NumberCultureOfLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]; a "-" is accepted in place of the "_".
  std::string language = ToLowerAscii(UpTo(name, "_-.@"));
  std::string territory;
  if (language.size() < name.size() && (name[language.size()] == '_' || name[language.size()] == '-')) {
    territory = UpTo(name.substr(language.size() + 1), ".@");
    std::transform(territory.begin(), territory.end(), territory.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  }
  for (const auto& rule : kTerritoryRules) {
    if (rule.Language == language && rule.Territory == territory) return {std::string(rule.Separator)};
  }
  bool comma = std::find(std::begin(kCommaLanguages), std::end(kCommaLanguages), language) != std::end(kCommaLanguages);
  return comma ? NumberCulture{","} : NumberCulture::Invariant();
}

}  // namespace vellmar::platform
