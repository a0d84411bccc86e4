/*
 * Checks that a news date is shown as the calendar day of the local time zone, and that a date
 * without an offset is read as UTC.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "texts/launcher_news.h"

namespace vellmar {
namespace {

/// Runs a test in a fixed local time zone and restores the previous one afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied at once, since setenv below may invalidate the pointer. An empty optional records
    // that TZ was unset.
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (m_old) {
      ::setenv("TZ", m_old->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> m_old;
};

TEST(LauncherNewsZones, DatesAreShownInLocalTimeAndATimeWithoutOffsetIsUtc) {
  struct Case {
    // POSIX zone strings count hours west of UTC, so "<-05>5" is UTC-5: 02:00Z on the 15th is
    // 21:00 on the 14th there.
    const char* zone;
    std::string_view date, expected;
  } cases[] = {
      {"<-05>5", "2026-03-15T02:00:00Z", "3/14/2026"},       {"<-05>5", "2026-03-15 02:00", "3/14/2026"},
      {"<-05>5", "2026-03-14T23:30:00-05:00", "3/14/2026"},  {"<+09>-9", "2026-03-14 18:00", "3/15/2026"},
      {"<+09>-9", "2026-03-14T18:00:00+09:00", "3/14/2026"}, {"UTC0", "2026-03-14T23:59:59-00:01", "3/15/2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::string(c.date));
    ZoneScope zone(c.zone);
    EXPECT_EQ(LauncherNews::FormatDate(c.date, "eng"), c.expected);
  }
}

}  // namespace
}  // namespace vellmar
