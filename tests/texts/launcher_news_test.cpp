/*
 * Checks the launcher's news code at two levels. The functions of LauncherNews for links,
 * languages, colours, parsing and dates get tables of inputs with expected results, while
 * FetchAsync runs against a StoreServer through a real HttpClient. Item and ArrayOf build JSON as
 * text, so malformed values can stand next to good ones. A fetch test puts a page or a fault on
 * the server, calls Fetch, then looks at the items, the error or the recorded requests. The last
 * test calls platform::ShortDate directly, with years the news dates do not reach.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "content/asset_sync.h"
#include "platform/culture_dates.h"
#include "support/error_message.h"
#include "support/store_server.h"
#include "texts/launcher_news.h"

namespace vellmar {
namespace {

using test::StoreServer;

// Fetch passes a base ending in "api/common/"; FetchAsync has to add "home/last-news" itself to
// arrive here.
constexpr std::string_view kNewsPath = "/api/common/home/last-news";

// `news` is inserted as raw JSON, so a test can pass an object or a value of the wrong type.
// Item(42) gives {"newsId":42,"title":"News 42"}, without the "news" key.
std::string Item(int id, const std::string& news = "") {
  std::string json = "{\"newsId\":" + std::to_string(id) + ",\"title\":\"News " + std::to_string(id) + "\"";
  if (!news.empty()) json += ",\"news\":" + news;
  return json + "}";
}

std::string ArrayOf(const std::vector<std::string>& items) {
  std::string json = "[";
  // The text is just "[" until the first item is in, so a length above 1 means a comma is due.
  for (const std::string& item : items) json += (json.size() > 1 ? "," : "") + item;
  return json + "]";
}

// Two more than the limit of five that the tests use, so that the cut is visible.
std::string SevenItems() {
  std::vector<std::string> items;
  for (int id = 1; id <= 7; ++id) items.push_back(Item(id));
  return ArrayOf(items);
}

std::vector<std::int32_t> IdsOf(const std::vector<NewsItem>& items) {
  std::vector<std::int32_t> ids;
  for (const NewsItem& item : items) ids.push_back(item.Id);
  return ids;
}

TEST(LauncherNewsLinks, OnlyHttpsAddressesBecomeLinks) {
  using Links = std::vector<SiteLink>;
  struct Case {
    std::string_view site, discord;
    Links expected;
  } cases[] = {
      {" https://vellmar.example/ ",
       "http://discord.gg/x",
       {{SiteLinkId::Site, "https://vellmar.example"},
        {SiteLinkId::Register, "https://vellmar.example/register"},
        {SiteLinkId::Ranking, "https://vellmar.example/ranking"}}},
      {"", " https://discord.gg/vellmar ", {{SiteLinkId::Discord, "https://discord.gg/vellmar"}}},
      {"https://vellmar.example//",
       "",
       {{SiteLinkId::Site, "https://vellmar.example"},
        {SiteLinkId::Register, "https://vellmar.example/register"},
        {SiteLinkId::Ranking, "https://vellmar.example/ranking"}}},
      {"vellmar.example", "javascript:alert(1)", {}},
      {"file:///etc/passwd", "ftp://discord.gg", {}},
      {"https://", "https:///path", {}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as EXPECT_EQ lets the loop go on to the next one.
    SCOPED_TRACE(std::string(c.site) + " | " + std::string(c.discord));
    EXPECT_EQ(LauncherNews::Links(c.site, c.discord), c.expected);
  }
}

// The scheme matches in any letter case, and a numeric host with a port is fine. A space inside
// the host makes the address invalid even though the scheme is right.
TEST(LauncherNewsLinks, IsHttpsNeedsTheSchemeAndAHost) {
  struct Case {
    std::string_view url;
    bool https;
  } cases[] = {
      {"https://vellmar.example", true},
      {"HTTPS://vellmar.example/a?b#c", true},
      {"https://127.0.0.1:8443/", true},
      {"http://vellmar.example", false},
      {"https://", false},
      {"", false},
      {"/relative/path", false},
      {"vellmar.example", false},
      {"https://exa mple.com", false},
      {"mailto:a@b.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    EXPECT_EQ(LauncherNews::IsHttps(c.url), c.https);
  }
}

// The two answers are separate: "pol" and "tha" read the site in English but keep their own
// culture for dates. The unknown code "xx" gets en-US for both.
TEST(LauncherNewsLanguages, SiteLanguageAndCulturePerCode) {
  struct Case {
    std::string_view code, site, culture;
  } cases[] = {
      {"por", "pt-BR", "pt-BR"}, {"eng", "en-US", "en-US"}, {"spn", "es-ES", "es-ES"},
      {"pol", "en-US", "pl-PL"}, {"tha", "en-US", "th-TH"}, {"xx", "en-US", "en-US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    EXPECT_EQ(LauncherNews::SiteLanguageOf(c.code), c.site);
    EXPECT_EQ(LauncherNews::CultureOf(c.code), c.culture);
  }
}

// A colour is a name, a name with a shade number, or three or six hex digits. Three digits are
// doubled, so #ABC becomes #aabbcc. Anything else gives the fallback #607d8b: shades 0 and 15, a
// dash without a number, four or five digits, or letters that are not hex. The plain "blue-grey"
// has that same value as its own colour.
TEST(LauncherNewsColors, NamesAndHexValuesGiveSixLowerCaseDigits) {
  struct Case {
    std::string_view color, hex;
  } cases[] = {
      {"Red", "#f44336"},       {"red-1", "#ffebee"},          {"red-11", "#ff8a80"},
      {"red-14", "#d50000"},    {"#ABC", "#aabbcc"},           {"#A1B2C3", "#a1b2c3"},
      {"#12345", "#607d8b"},    {"#ggg", "#607d8b"},           {"teal-15", "#607d8b"},
      {"", "#607d8b"},          {"  primary ", "#d32f2f"},     {"dark-page", "#121212"},
      {"blue-grey", "#607d8b"}, {"deep-orange-14", "#dd2c00"}, {"grey-0", "#607d8b"},
      {"red-", "#607d8b"},      {"white", "#ffffff"},          {"#abcd", "#607d8b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.color));
    EXPECT_EQ(LauncherNews::TypeColorHex(c.color), c.hex);
  }
}

// Item 43 has the wrong type in each field of "news": a number as date, text as type id, text as
// type. Each falls back to its default, just as for item 42 with no "news" at all, and the item
// itself is kept. The slash that ends the site address is not doubled in the links.
TEST(LauncherNewsParse, ReadsTheFieldsOfEachItem) {
  std::string json = ArrayOf({
      Item(41, R"({"dtPublish":"2026-03-14T18:00:00Z","typeId":2,"type":{"color":"green"},"body":"<p>x</p>"})"),
      Item(42),
      Item(43, R"({"dtPublish":17,"typeId":"3","type":"red"})"),
  });
  std::vector<NewsItem> items = LauncherNews::Parse(json, "https://vellmar.example/", 5);
  std::vector<NewsItem> expected = {
      {41, "News 41", "2026-03-14T18:00:00Z", 2, "#4caf50", "https://vellmar.example/news/41"},
      {42, "News 42", "", 0, "#607d8b", "https://vellmar.example/news/42"},
      {43, "News 43", "", 0, "#607d8b", "https://vellmar.example/news/43"},
  };
  EXPECT_EQ(items, expected);
}

// An item needs a whole-number id that fits 32 bits and a text title; 2147483648 is one above the
// largest. A negative id is allowed, and item 8 stays although its "news" is an array.
TEST(LauncherNewsParse, SkipsMalformedItemsAndStopsAtTheLimit) {
  std::string json = ArrayOf({
      R"({"newsId":"1","title":"id is text"})",
      R"({"newsId":2})",
      R"({"newsId":3,"title":4})",
      R"({"newsId":4.5,"title":"fraction"})",
      R"({"newsId":2147483648,"title":"too large"})",
      R"("just text")",
      "null",
      "[5]",
      Item(6),
      Item(-7),
      Item(8, "[1]"),
  });
  EXPECT_THAT(IdsOf(LauncherNews::Parse(json, "", 5)), testing::ElementsAre(6, -7, 8));
  // The limit counts items kept, not items read: the eight malformed ones ahead of 6 use up none
  // of it.
  EXPECT_THAT(IdsOf(LauncherNews::Parse(json, "", 2)), testing::ElementsAre(6, -7));
  EXPECT_THAT(IdsOf(LauncherNews::Parse(json, "", 0)), testing::IsEmpty());
  EXPECT_THAT(IdsOf(LauncherNews::Parse(SevenItems(), "", 5)), testing::ElementsAre(1, 2, 3, 4, 5));
}

// Valid JSON whose root is not an array means no news, whereas text that is not strict JSON
// throws. A trailing comma and a comment both count as broken.
TEST(LauncherNewsParse, OtherRootsGiveNoItemsAndBrokenJsonIsAnError) {
  for (std::string_view root : {"{}", "{\"items\":[]}", "null", "\"text\"", "3"}) {
    SCOPED_TRACE(std::string(root));
    EXPECT_THAT(LauncherNews::Parse(root, "", 5), testing::IsEmpty());
  }
  for (std::string_view broken : {"", "[", "[1,]", "<html>", "[{\"newsId\":1,\"title\":\"a\"} // c\n]"}) {
    SCOPED_TRACE(std::string(broken));
    try {
      LauncherNews::Parse(broken, "", 5);
      // ADD_FAILURE records the failure without leaving the test, so the remaining texts are still
      // tried.
      ADD_FAILURE() << "parsed";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::Format);
    }
  }
}

class LauncherNewsFetch : public testing::Test {
 protected:
  std::vector<NewsItem> Fetch(std::string_view code, const std::stop_token& cancel = {}) {
    return LauncherNews::FetchAsync(*m_http, m_server.BaseUrl() + "api/common/", "https://site.example", code, cancel);
  }

  // Must stay above m_http: members are initialised in this order, and the client needs the
  // server's CA certificate to accept its TLS connection.
  StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, HttpClientOptions{m_server.CaPem()});
};

TEST_F(LauncherNewsFetch, AsksInTheSiteLanguageAndKeepsTheFirstFive) {
  m_server.Put(std::string(kNewsPath), SevenItems());
  std::vector<NewsItem> items = Fetch("spn");
  EXPECT_THAT(IdsOf(items), testing::ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(items[0].Url, "https://site.example/news/1");
  std::vector<test::RequestRecord> requests = m_server.RequestsTo(kNewsPath);
  // ASSERT stops the test here, so requests[0] below is not read from an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Accept-Language"), "es-ES");
  EXPECT_EQ(requests[0].Header("Accept"), "application/json");
}

// Goes through four failures on one server: a page that is not JSON, an HTTP error, a body without
// end and a cancelled call. Each has to come out as an exception, not as an empty list.
TEST_F(LauncherNewsFetch, FailuresReachTheCaller) {
  m_server.Put(std::string(kNewsPath), "<html>maintenance</html>");
  EXPECT_THROW(Fetch("eng"), Error);

  // The HTML page is still stored at this path, and the fault answers in its place.
  m_server.AddFault({.Path = std::string(kNewsPath), .Status = 503});
  try {
    Fetch("eng");
    FAIL() << "fetched";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::HttpRequest);
    EXPECT_STREQ(error.what(), "last-news: HTTP 503");
  }

  // A body without end is cut off at the limit instead of filling memory until the time limit.
  m_server.ClearFaults();
  m_server.AddFault({.Path = std::string(kNewsPath), .Endless = true});
  // The text is compared word for word, so changing the limit or the wording in the fetch code
  // means changing it here too.
  EXPECT_EQ(test::ErrorMessage(ErrorKind::Format, [&] { Fetch("eng"); }),
            "last-news: documento passa do limite de 4 MiB");

  std::stop_source cancelled;
  // Stopping before the call makes the outcome independent of timing; the endless fault is still
  // set, yet cancellation is what must be reported.
  cancelled.request_stop();
  EXPECT_THROW(Fetch("eng", cancelled.get_token()), CancelledError);
}

// An empty result alone would not show that nothing was sent, since "[]" gives one too. The third
// call, with a real address, must therefore be the only request on record.
TEST_F(LauncherNewsFetch, NoApiAddressSendsNoRequest) {
  EXPECT_THAT(LauncherNews::FetchAsync(*m_http, "  ", "https://site.example", "por", {}), testing::IsEmpty());
  EXPECT_THAT(LauncherNews::FetchAsync(*m_http, "", "https://site.example", "por", {}), testing::IsEmpty());
  m_server.Put(std::string(kNewsPath), "[]");
  EXPECT_THAT(Fetch("por"), testing::IsEmpty());
  std::vector<test::RequestRecord> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, kNewsPath);
  EXPECT_EQ(requests[0].Header("Accept-Language"), "pt-BR");
}

TEST(LauncherNewsDates, ShortDateOfEachCulture) {
  // Noon UTC is the same calendar day in every zone from UTC-11 to UTC+11.
  struct Case {
    // Thai dates use the Buddhist year, 543 ahead: 2026 becomes 2569. Dates for "por", "spn" and
    // "pol" pad day and month to two digits, the others do not, which the January rows show.
    std::string_view code, date, expected;
  } cases[] = {
      {"por", "2026-03-14T12:00:00Z", "14/03/2026"}, {"eng", "2026-03-14T12:00:00Z", "3/14/2026"},
      {"spn", "2026-03-14T12:00:00Z", "14/03/2026"}, {"pol", "2026-03-14T12:00:00Z", "14.03.2026"},
      {"tha", "2026-03-14T12:00:00Z", "14/3/2569"},  {"xx", "2026-03-14T12:00:00Z", "3/14/2026"},
      {"pol", "2026-01-05T12:00:00Z", "05.01.2026"}, {"tha", "2026-01-05T12:00:00Z", "5/1/2569"},
      {"por", "2026-01-05T12:00:00Z", "05/01/2026"}, {"eng", "2026-01-05T12:00:00Z", "1/5/2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::string(c.date));
    EXPECT_EQ(LauncherNews::FormatDate(c.date, c.code), c.expected);
  }
}

// ISO and US month-first forms are accepted, with optional fraction, offset and AM or PM; a date
// that cannot be read gives an empty text. Hours 0 and 13 do not go with AM or PM, 29 February
// needs a leap year, and an offset of 15 hours is too large. "14/03/2026" fails because 14 would
// be the month.
TEST(LauncherNewsDates, ReadsTheUsualFormsAndRejectsTheRest) {
  struct Case {
    std::string_view date, expected;
  } cases[] = {
      {"2026-03-14T12:00:00.1234567+01:00", "3/14/2026"},
      {"2026-03-14T12:00:00-0130", "3/14/2026"},
      {" 2026-03-14 12:00 ", "3/14/2026"},
      {"3/14/2026 12:00:00", "3/14/2026"},
      {"3/14/2026 11:30:00 AM", "3/14/2026"},
      {"3/14/2026 1:00 pm -01:00", "3/14/2026"},
      {"3/14/2026 13:00 PM", ""},
      {"3/14/2026 0:10 AM", ""},
      {"2024-02-29T12:00Z", "2/29/2024"},
      {"", ""},
      {"yesterday", ""},
      {"2026-13-01T12:00:00Z", ""},
      {"2025-02-29T12:00:00Z", ""},
      {"2026-03-14T24:00:00Z", ""},
      {"2026-03-14T12:00:00+15:00", ""},
      {"2026-03-14T12:00:00 garbage", ""},
      {"14/03/2026", ""},
      {"26-03-14", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date));
    EXPECT_EQ(LauncherNews::FormatDate(c.date, "eng"), c.expected);
  }
}

// Years are padded to four digits after the calendar shift: year 1 in Thailand is 1 + 543 = 544,
// written 0544. A culture without a format of its own, here de-DE, gets month first.
TEST(CultureDates, UnknownCulturesWriteTheUsDate) {
  EXPECT_EQ(platform::ShortDate("de-DE", 2026, 12, 31), "12/31/2026");
  EXPECT_EQ(platform::ShortDate("th-TH", 1, 1, 1), "1/1/0544");
  EXPECT_EQ(platform::ShortDate("pt-BR", 987, 7, 9), "09/07/0987");
}

}  // namespace
}  // namespace vellmar
