#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "texts/news_item.h"
#include "texts/site_link.h"

namespace vellmar {

/// The site's links and latest news for the start page. The news API is outside input: every
/// unexpected shape inside it is skipped, and only text that is not JSON at all is an error.
class LauncherNews {
 public:
  /// The most news items a fetch returns.
  static constexpr std::int32_t kMaxItems = 5;

  /// Site, registration and ranking links from `siteUrl` (trimmed of white space and trailing "/"),
  /// then the community link from `discordUrl` (trimmed); each only when its address passes IsHttps.
  static std::vector<SiteLink> Links(std::string_view siteUrl, std::string_view discordUrl);
  /// True for an absolute address with the scheme "https" and a host.
  static bool IsHttps(std::string_view url);
  /// The site's language tag for an interface language: "pt-BR", "es-ES", else "en-US".
  static std::string SiteLanguageOf(std::string_view code);
  /// The culture whose dates an interface language shows: "pt-BR", "es-ES", "pl-PL", "th-TH",
  /// else "en-US".
  static std::string CultureOf(std::string_view code);

  /// The first kMaxItems news of the site's API (GET apiUrl + "/home/last-news" in the site
  /// language of `code`) with links below `siteUrl`. An empty `apiUrl` gives no news without a
  /// request. Network errors, a status outside 2xx (HttpRequest "last-news: HTTP " + status), the
  /// 10 s limit, cancellation and malformed JSON are raised for the caller to show no news.
  static std::vector<NewsItem> FetchAsync(HttpClient& http, std::string_view apiUrl, std::string_view siteUrl,
                                          std::string_view code, const std::stop_token& cancel);
  /// At most `max` items of an API response: a root that is not an array gives none; elements that
  /// are not objects, or lack a 32-bit integer "newsId" or a string "title", are skipped. Text that
  /// is not strict JSON raises a Format error.
  static std::vector<NewsItem> Parse(std::string_view json, std::string_view siteUrl, std::int32_t max);
  /// "#" and six lower-case hexadecimal digits for a colour name of the site's palette or a #rgb /
  /// #rrggbb value (letter case and surrounding white space ignored); "#607d8b" for anything else.
  static std::string TypeColorHex(std::string_view color);
  /// A publication time in the short date form of the culture of `code`, in the local time zone (a
  /// time without offset counts as UTC); "" for text that is not a date and time.
  static std::string FormatDate(std::string_view date, std::string_view code);
};

}  // namespace vellmar
