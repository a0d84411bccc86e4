/*
 * Fetches a short news list over HTTP, turns it into items ready to show, and builds the links to
 * the site. FetchAsync blocks until the request ends: a NewsSink gathers the body under a time
 * limit, and Parse then reads the JSON array element by element, leaving out those without a
 * usable id or title. An item keeps its date as the raw text; FormatDate later reads it as an
 * instant, moves it to the local time zone and writes it for the player's language. Unreadable
 * colours and dates give a default or an empty text, while a failed request raises an error. The
 * only shared state is the colour table, built on first use and not changed afterwards.
 */
#include "texts/launcher_news.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <unordered_map>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "net/bounded_text.h"
#include "platform/culture_dates.h"
#include "platform/system_info.h"

namespace vellmar {
namespace {

// The time-out message in FetchAsync spells out this number as text, so the two must be changed
// together.
constexpr auto kFetchLimit = std::chrono::seconds(10);
// Must be a name the colour table holds: TypeColorHex looks it up with at(), which throws for a
// missing key.
constexpr std::string_view kDefaultColor = "blue-grey-6";

// Colours

struct NamedColor {
  std::string_view Name;
  // One "#rrggbb" value in kBrandColors, but in kPalette a list of values without "#", separated
  // by single spaces.
  std::string_view Hex;
};

constexpr std::array<NamedColor, 11> kBrandColors{{
    {"primary", "#d32f2f"},
    {"secondary", "#727272"},
    {"accent", "#9c27b0"},
    {"dark", "#1d1d1d"},
    {"dark-page", "#121212"},
    {"positive", "#21ba45"},
    {"negative", "#c10015"},
    {"info", "#31ccec"},
    {"warning", "#f2c037"},
    {"black", "#000000"},
    {"white", "#ffffff"},
}};

/// Per hue its 14 shades, hue-1 to hue-14; the bare hue is the 6th.
constexpr std::array<NamedColor, 19> kPalette{{
    {"red", "ffebee ffcdd2 ef9a9a e57373 ef5350 f44336 e53935 d32f2f c62828 b71c1c ff8a80 ff5252 ff1744 d50000"},
    {"pink", "fce4ec f8bbd0 f48fb1 f06292 ec407a e91e63 d81b60 c2185b ad1457 880e4f ff80ab ff4081 f50057 c51162"},
    {"purple", "f3e5f5 e1bee7 ce93d8 ba68c8 ab47bc 9c27b0 8e24aa 7b1fa2 6a1b9a 4a148c ea80fc e040fb d500f9 aa00ff"},
    {"deep-purple",
     "ede7f6 d1c4e9 b39ddb 9575cd 7e57c2 673ab7 5e35b1 512da8 4527a0 311b92 b388ff 7c4dff 651fff 6200ea"},
    {"indigo", "e8eaf6 c5cae9 9fa8da 7986cb 5c6bc0 3f51b5 3949ab 303f9f 283593 1a237e 8c9eff 536dfe 3d5afe 304ffe"},
    {"blue", "e3f2fd bbdefb 90caf9 64b5f6 42a5f5 2196f3 1e88e5 1976d2 1565c0 0d47a1 82b1ff 448aff 2979ff 2962ff"},
    {"light-blue", "e1f5fe b3e5fc 81d4fa 4fc3f7 29b6f6 03a9f4 039be5 0288d1 0277bd 01579b 80d8ff 40c4ff 00b0ff 0091ea"},
    {"cyan", "e0f7fa b2ebf2 80deea 4dd0e1 26c6da 00bcd4 00acc1 0097a7 00838f 006064 84ffff 18ffff 00e5ff 00b8d4"},
    {"teal", "e0f2f1 b2dfdb 80cbc4 4db6ac 26a69a 009688 00897b 00796b 00695c 004d40 a7ffeb 64ffda 1de9b6 00bfa5"},
    {"green", "e8f5e9 c8e6c9 a5d6a7 81c784 66bb6a 4caf50 43a047 388e3c 2e7d32 1b5e20 b9f6ca 69f0ae 00e676 00c853"},
    {"light-green",
     "f1f8e9 dcedc8 c5e1a5 aed581 9ccc65 8bc34a 7cb342 689f38 558b2f 33691e ccff90 b2ff59 76ff03 64dd17"},
    {"lime", "f9fbe7 f0f4c3 e6ee9c dce775 d4e157 cddc39 c0ca33 afb42b 9e9d24 827717 f4ff81 eeff41 c6ff00 aeea00"},
    {"yellow", "fffde7 fff9c4 fff59d fff176 ffee58 ffeb3b fdd835 fbc02d f9a825 f57f17 ffff8d ffff00 ffea00 ffd600"},
    {"amber", "fff8e1 ffecb3 ffe082 ffd54f ffca28 ffc107 ffb300 ffa000 ff8f00 ff6f00 ffe57f ffd740 ffc400 ffab00"},
    {"orange", "fff3e0 ffe0b2 ffcc80 ffb74d ffa726 ff9800 fb8c00 f57c00 ef6c00 e65100 ffd180 ffab40 ff9100 ff6d00"},
    {"deep-orange",
     "fbe9e7 ffccbc ffab91 ff8a65 ff7043 ff5722 f4511e e64a19 d84315 bf360c ff9e80 ff6e40 ff3d00 dd2c00"},
    {"brown", "efebe9 d7ccc8 bcaaa4 a1887f 8d6e63 795548 6d4c41 5d4037 4e342e 3e2723 d7ccc8 bcaaa4 8d6e63 5d4037"},
    {"grey", "fafafa f5f5f5 eeeeee e0e0e0 bdbdbd 9e9e9e 757575 616161 424242 212121 f5f5f5 eeeeee bdbdbd 616161"},
    {"blue-grey", "eceff1 cfd8dc b0bec5 90a4ae 78909c 607d8b 546e7a 455a64 37474f 263238 cfd8dc b0bec5 78909c 455a64"},
}};

using ColorMap = std::unordered_map<std::string, std::string>;

// Flattens both tables into one map from name to "#rrggbb". Each hue gives 15 entries, its 14
// numbered shades and the bare name, so 19 hues and 11 brand colours make 296.
ColorMap BuildColorMap() {
  ColorMap map;
  for (const NamedColor& color : kBrandColors) map.emplace(color.Name, color.Hex);
  for (const NamedColor& hue : kPalette) {
    std::string_view shades = hue.Hex;
    for (int shade = 1; !shades.empty(); ++shade) {
      std::size_t space = shades.find(' ');
      // For the last shade `space` is npos, and substr then takes all that is left.
      std::string hex = "#" + std::string(shades.substr(0, space));
      // Has to come before the next line, which moves `hex` away. "red" and "red-6" both become
      // "#f44336".
      if (shade == 6) map.emplace(std::string(hue.Name), hex);
      map.emplace(std::string(hue.Name) + "-" + std::to_string(shade), std::move(hex));
      shades = space == std::string_view::npos ? std::string_view() : shades.substr(space + 1);
    }
  }
  return map;
}

const ColorMap& Colors() {
  // Initialized once even when several threads arrive together; later calls only read it.
  static const ColorMap colors = BuildColorMap();
  return colors;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// A "#rgb" or "#rrggbb" value as "#rrggbb", or none.
std::optional<std::string> HexColor(std::string_view name) {
  if (!name.starts_with('#') || (name.size() != 4 && name.size() != 7)) return std::nullopt;
  for (char c : name.substr(1)) {
    if (!IsHexDigit(c)) return std::nullopt;
  }
  // The letters keep their case here; TypeColorHex passes a name already in lower case.
  if (name.size() == 7) return std::string(name);
  std::string wide = "#";
  // Each digit is doubled: "#3af" becomes "#33aaff".
  for (char c : name.substr(1)) wide.append(2, c);
  return wide;
}

// Dates

/// A reader over the date text; each method consumes what it accepts.
class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : m_text(text) {}

  bool AtEnd() const { return m_at == m_text.size(); }
  std::size_t Position() const { return m_at; }
  bool Skip(char c) {
    if (AtEnd() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }
  // The '\0' at the end equals none of the characters the readers below look for, so they need no
  // check of their own.
  char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
  /// Between `minDigits` and `maxDigits` decimal digits as a number.
  std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits) {
    std::size_t start = m_at;
    int value = 0;
    while (!AtEnd() && m_at - start < maxDigits && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
      // The readers below ask for at most 4 digits, which keeps the value far from overflowing an
      // int.
      value = value * 10 + (m_text[m_at++] - '0');
    }
    if (m_at - start < minDigits) {
      // Too few digits put the position back, so a failed read consumes nothing.
      m_at = start;
      return std::nullopt;
    }
    return value;
  }
  void SkipDigits() {
    while (!AtEnd() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
  }
  bool SkipSpaces() {
    std::size_t start = m_at;
    while (!AtEnd() && IsSpace(m_text[m_at])) ++m_at;
    return m_at > start;
  }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
};

// Holds the numbers as they were read, possibly out of range; IsValid must accept them before they
// are used for arithmetic.
struct CivilTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  // Minutes ahead of UTC, negative behind it: "-03:00" is -180. It is subtracted to reach UTC.
  int OffsetMinutes = 0;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is used as an index and must be 1 to 12; IsValid checks it before calling.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

/// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day at the very end. January and February
  // therefore belong to the year before.
  std::int64_t y = month <= 2 ? year - 1 : year;
  // Division cuts towards zero, so negative years are shifted first to round down: y = -1 gives
  // era -1, not 0.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yearOfEra = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May.
  std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 itself, era 4 gives 584388 and the day of the era is 135080, together 719468,
  // so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

/// The calendar date of a day count since 1970-01-01.
CivilTime CivilFromDays(std::int64_t days) {
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t dayOfEra = days - era * 146097;
  // The corrections take out the leap days before dividing by 365. Day 1460, the leap day that
  // closes the fourth year, gives 1459 / 365 = 3; without them it would count as year 4.
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The month counted from March, the reverse of the formula in DaysFromCivil: day 306 gives 1532
  // / 153 = 10, which is January.
  std::int64_t mp = (5 * dayOfYear + 2) / 153;
  CivilTime civil;
  civil.Day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  civil.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.Year = static_cast<int>(yearOfEra + era * 400 + (civil.Month <= 2 ? 1 : 0));
  return civil;
}

/// "yyyy-M-d" or the invariant "M/d/yyyy".
bool ReadDate(DateScanner& in, CivilTime& time) {
  std::size_t start = in.Position();
  auto first = in.Number(1, 4);
  if (!first) return false;
  // Exactly four digits and a "-" choose the year-first form; otherwise the first number is the
  // month. "3/4/2026" is thus 4 March, and "2026/3/4" fails because its last part is not a
  // four-digit year.
  if (in.Position() - start == 4 && in.Skip('-')) {
    auto month = in.Number(1, 2);
    if (!month || !in.Skip('-')) return false;
    auto day = in.Number(1, 2);
    if (!day) return false;
    // Ranges are not checked here: "14/3/2026" is read with month 14, which IsValid then refuses.
    time.Year = *first, time.Month = *month, time.Day = *day;
    return true;
  }
  if (!in.Skip('/')) return false;
  auto day = in.Number(1, 2);
  if (!day || !in.Skip('/')) return false;
  auto year = in.Number(4, 4);
  if (!year) return false;
  time.Year = *year, time.Month = *first, time.Day = *day;
  return true;
}

/// "H:mm[:ss[.fraction]]"; the fraction does not change the date and is dropped.
bool ReadTime(DateScanner& in, CivilTime& time) {
  auto hour = in.Number(1, 2);
  if (!hour || !in.Skip(':')) return false;
  auto minute = in.Number(2, 2);
  if (!minute) return false;
  time.Hour = *hour, time.Minute = *minute;
  if (!in.Skip(':')) return true;
  auto second = in.Number(2, 2);
  if (!second) return false;
  time.Second = *second;
  if (in.Skip('.') || in.Skip(',')) {
    // A fraction mark needs at least one digit after it; further digits are passed over, however
    // many there are.
    if (!in.Number(1, 1)) return false;
    in.SkipDigits();
  }
  return true;
}

/// An optional "AM" or "PM" after a 12-hour time (letter case ignored).
bool ReadDesignator(DateScanner& in, CivilTime& time) {
  char first = in.Peek();
  bool pm = first == 'P' || first == 'p';
  // Without a designator nothing is consumed and the hour stays on the 24-hour clock.
  if (!pm && first != 'A' && first != 'a') return true;
  in.Skip(first);
  if (!in.Skip('M') && !in.Skip('m')) return false;
  if (time.Hour < 1 || time.Hour > 12) return false;
  // 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
  time.Hour = time.Hour % 12 + (pm ? 12 : 0);
  return true;
}

/// "Z", "+HH", "+HHmm" or "+HH:mm" (or "-"); none present leaves UTC.
bool ReadOffset(DateScanner& in, CivilTime& time) {
  if (in.Skip('Z') || in.Skip('z')) return true;
  int sign = in.Skip('+') ? 1 : in.Skip('-') ? -1 : 0;
  if (sign == 0) return true;
  auto hours = in.Number(2, 2);
  if (!hours) return false;
  int minutes = 0;
  bool colon = in.Skip(':');
  // Minutes may be left out only when no colon was read: "+03" is 180 and "+0330" is 210, but
  // "+03:" fails.
  if (colon || (in.Peek() >= '0' && in.Peek() <= '9')) {
    auto read = in.Number(2, 2);
    if (!read || *read > 59) return false;
    minutes = *read;
  }
  int total = *hours * 60 + minutes;
  // Offsets reach 14 hours either way: "+14:00" passes and "+14:01" does not.
  if (total > 14 * 60) return false;
  time.OffsetMinutes = sign * total;
  return true;
}

bool IsValid(const CivilTime& time) {
  return time.Year >= 1 && time.Year <= 9999 && time.Month >= 1 && time.Month <= 12 && time.Day >= 1 &&
         time.Day <= DaysInMonth(time.Year, time.Month) && time.Hour <= 23 && time.Minute <= 59 && time.Second <= 59;
}

/// Seconds since 1970-01-01 UTC of a date and time with an optional offset (none: UTC).
std::optional<std::int64_t> ReadInstant(std::string_view text) {
  DateScanner in(Trim(text));
  CivilTime time;
  if (!ReadDate(in, time)) return std::nullopt;
  bool spaced = in.SkipSpaces();
  // The time follows a "T" or spaces. A date alone leaves the time at zero, that is midnight UTC.
  if (in.Skip('T') || (spaced && !in.AtEnd())) {
    if (!ReadTime(in, time)) return std::nullopt;
    in.SkipSpaces();
    if (!ReadDesignator(in, time)) return std::nullopt;
    in.SkipSpaces();
    if (!ReadOffset(in, time)) return std::nullopt;
  }
  // Text left over makes the whole date unreadable, and the ranges are checked before
  // DaysFromCivil relies on them.
  if (!in.AtEnd() || !IsValid(time)) return std::nullopt;
  // "1970-01-01T03:00+03:00" gives 10800 - 180 * 60 = 0.
  return DaysFromCivil(time.Year, time.Month, time.Day) * 86400 + time.Hour * 3600 + time.Minute * 60 + time.Second -
         time.OffsetMinutes * 60;
}

/// The local calendar date of an instant; the UTC date where the platform cannot convert it.
CivilTime LocalDate(std::int64_t seconds) {
  std::tm local = platform::LocalTime(static_cast<std::time_t>(seconds));
  // LocalTime starts from a zeroed structure, and a real day of the month is at least 1, so a
  // smaller value means the conversion failed.
  if (local.tm_mday >= 1) {
    CivilTime civil;
    civil.Year = local.tm_year + 1900, civil.Month = local.tm_mon + 1, civil.Day = local.tm_mday;
    return civil;
  }
  // Rounds down for times before 1970: second -1 gives day -1, which is 1969-12-31.
  std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  return CivilFromDays(days);
}

// News

/// The last member named `name`: a repeated field counts with its later value.
const JsonValue* Field(const JsonValue& object, std::string_view name) {
  const auto& members = object.Members();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->Name == name) return &it->Value;
  }
  return nullptr;
}

std::string StringField(const JsonValue* object, std::string_view name) {
  // A null object, a missing member and a value that is not a string all give an empty text, so
  // ReadItem can pass on what it found unchecked.
  if (!object || !object->IsObject()) return {};
  const JsonValue* value = Field(*object, name);
  return value && value->IsString() ? value->Text() : std::string();
}

std::optional<NewsItem> ReadItem(const JsonValue& element, std::string_view base) {
  if (!element.IsObject()) return std::nullopt;
  const JsonValue* id = Field(element, "newsId");
  const JsonValue* title = Field(element, "title");
  std::optional<std::int32_t> newsId = id ? id->ToInt32() : std::nullopt;
  // Only the id and the title are required; without either the element is dropped and the rest of
  // the list still counts.
  if (!newsId || !title || !title->IsString()) return std::nullopt;
  const JsonValue* news = Field(element, "news");
  // A "news" member of another type is treated as absent: the item then has an empty date, type 0
  // and the default colour.
  if (news && !news->IsObject()) news = nullptr;
  const JsonValue* typeId = news ? Field(*news, "typeId") : nullptr;
  NewsItem item;
  item.Id = *newsId;
  item.Title = title->Text();
  item.Date = StringField(news, "dtPublish");
  item.TypeId = typeId ? typeId->ToInt32().value_or(0) : 0;
  item.Color = LauncherNews::TypeColorHex(StringField(news ? Field(*news, "type") : nullptr, "color"));
  item.Url = std::string(base) + "/news/" + std::to_string(item.Id);
  return item;
}

std::string_view TrimTrailingSlashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

/// Collects a success response's body within BoundedText::kTextDocumentBytes: the API answers a
/// handful of short entries, and a larger body is not a news list; skips the body of any other status.
class NewsSink : public HttpResponseSink {
 public:
  bool OnResponse(const HttpResponse& response) override {
    // Kept for every response, refused ones too, because FetchAsync builds its error from it after
    // the request.
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) return false;
    m_text.Start(response);
    return true;
  }
  bool OnBody(std::string_view piece) override {
    m_text.Append(piece);
    return true;
  }
  std::int32_t Status() const { return m_status; }
  std::string Take() { return m_text.Take(); }

 private:
  std::int32_t m_status = 0;
  BoundedText m_text{"last-news", BoundedText::kTextDocumentBytes};
};

}  // namespace

std::vector<SiteLink> LauncherNews::Links(std::string_view siteUrl, std::string_view discordUrl) {
  std::vector<SiteLink> links;
  // Slashes at the end are cut so that the paths added below do not begin with a double one.
  std::string site(TrimTrailingSlashes(Trim(siteUrl)));
  if (IsHttps(site)) {
    links.push_back({SiteLinkId::Site, site});
    links.push_back({SiteLinkId::Register, site + "/register"});
    links.push_back({SiteLinkId::Ranking, site + "/ranking"});
  }
  std::string_view discord = Trim(discordUrl);
  // Checked apart from the site's address, so an unusable one does not cost the other its links.
  if (IsHttps(discord)) links.push_back({SiteLinkId::Discord, std::string(discord)});
  return links;
}

bool LauncherNews::IsHttps(std::string_view url) {
  // The parser below is lenient about the slashes after the scheme ("https:///host" finds a host);
  // the authority must follow "https://" directly.
  constexpr std::string_view kPrefix = "https://";
  // Text no longer than the prefix is refused, which also guarantees the character that the next
  // line reads.
  if (url.size() <= kPrefix.size() || !EqualsIgnoreCase(url.substr(0, kPrefix.size()), kPrefix)) return false;
  if (url[kPrefix.size()] == '/' || url[kPrefix.size()] == '\\') return false;
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool https = false;
  if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    // Both start as null because the chain below may stop before filling them; curl_free accepts
    // null.
    char* scheme = nullptr;
    char* host = nullptr;
    https = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && EqualsIgnoreCase(scheme, "https") &&
            *host != '\0';
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(parsed);
  return https;
}

std::string LauncherNews::SiteLanguageOf(std::string_view code) {
  if (code == "por") return "pt-BR";
  if (code == "spn") return "es-ES";
  return "en-US";
}

// Knows more codes than SiteLanguageOf: for "pol" and "tha" the news are requested in en-US, but
// dates follow the Polish or Thai culture.
std::string LauncherNews::CultureOf(std::string_view code) {
  if (code == "por") return "pt-BR";
  if (code == "spn") return "es-ES";
  if (code == "pol") return "pl-PL";
  if (code == "tha") return "th-TH";
  return "en-US";
}

std::vector<NewsItem> LauncherNews::FetchAsync(HttpClient& http, std::string_view apiUrl, std::string_view siteUrl,
                                               std::string_view code, const std::stop_token& cancel) {
  std::string_view api = Trim(apiUrl);
  // No API address means no news, not an error.
  if (api.empty()) return {};
  LinkedStopSource limit(cancel, kFetchLimit);
  HttpRequest request{std::string(TrimTrailingSlashes(api)) + "/home/last-news",
                      {"Accept-Language: " + SiteLanguageOf(code), "Accept: application/json"}};
  NewsSink sink;
  try {
    http.Send(request, sink, limit.Token());
  } catch (const CancelledError&) {
    // The sender reports the time limit and the caller's own cancellation alike. Only the limit
    // becomes an Error with a message; if the caller has asked to stop as well, the original
    // exception goes on.
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::Cancelled, "last-news: sem resposta em 10 s");
    }
    throw;
  }
  // The sink skips the body of such a response, so the status must be checked before there is
  // anything to parse.
  if (!IsSuccessStatus(sink.Status())) {
    throw Error(ErrorKind::HttpRequest, "last-news: HTTP " + std::to_string(sink.Status()));
  }
  return Parse(sink.Take(), siteUrl, kMaxItems);
}

std::vector<NewsItem> LauncherNews::Parse(std::string_view json, std::string_view siteUrl, std::int32_t max) {
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  std::vector<NewsItem> items;
  // JSON with something other than an array at its root gives an empty list.
  if (!root.IsArray()) return items;
  std::string_view base = TrimTrailingSlashes(siteUrl);
  for (const JsonValue& element : root.Items()) {
    // Counts accepted items, so dropped elements take no place. The signed comparison makes a
    // `max` of zero or less give an empty list.
    if (static_cast<std::int64_t>(items.size()) >= max) break;
    if (auto item = ReadItem(element, base)) items.push_back(std::move(*item));
  }
  return items;
}

std::string LauncherNews::TypeColorHex(std::string_view color) {
  // The table's keys are in lower case: " Deep-Purple-3 " is found as "deep-purple-3" and gives
  // "#b39ddb".
  std::string name = ToLowerAscii(Trim(color));
  if (name.empty()) name = kDefaultColor;
  if (auto hex = HexColor(name)) return *hex;
  const ColorMap& colors = Colors();
  auto found = colors.find(name);
  // An unknown name gets the same colour as an empty one.
  return found != colors.end() ? found->second : colors.at(std::string(kDefaultColor));
}

std::string LauncherNews::FormatDate(std::string_view date, std::string_view code) {
  std::optional<std::int64_t> instant = ReadInstant(date);
  if (!instant) return {};
  // The shown day can differ from the one in the text: 01:30 UTC on 14 March is still 13 March
  // three hours west of UTC.
  CivilTime local = LocalDate(*instant);
  return platform::ShortDate(CultureOf(code), local.Year, local.Month, local.Day);
}

}  // namespace vellmar
