/*
 * Checks the command-line parser against a table of argument lists. Unknown, misspelt or invalid
 * arguments are passed over without an error, and a later valid value replaces an earlier one.
 */
#include "config/launch_arguments.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellmar {
namespace {

TEST(LaunchArguments, AppliesTheArgumentTable) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A case names only the fields it expects to change, and the whole object is compared, so an
    // argument that altered some other field would fail as well.
    std::function<void(LaunchArguments&)> expect;  // applied to the defaults
  } cases[] = {
      {"none", {}, [](auto&) {}},
      {"size", {"--size=800x600"}, [](auto& a) { a.Width = 800, a.Height = 600; }},
      {"too small or capital X keeps defaults", {"--size=600x400", "--size=1600X900"}, [](auto&) {}},
      {"later valid size wins",
       {"--size=800x600", "--size=bad", "--size=1600x900"},
       [](auto& a) { a.Width = 1600, a.Height = 900; }},
      {"flags", {"--autoplay", "--exit-on-play"}, [](auto& a) { a.Autoplay = a.ExitOnPlay = true; }},
      {"flag with a value matches nothing", {"--autoplay=1", "--AUTOPLAY", "autoplay"}, [](auto&) {}},
      {"values",
       {"--shots=/tmp/s", "--options=1:1600x900", "--lang=ENG", "--userdir=/u"},
       [](auto& a) {
         // Values are kept as written: the options text is not taken apart here, and ENG keeps its
         // capitals.
         a.ShotsDir = "/tmp/s";
         a.Options = "1:1600x900";
         a.Language = "ENG";
         a.UserDir = "/u";
       }},
      {"later option wins", {"--lang=pol", "--lang=eng"}, [](auto& a) { a.Language = "eng"; }},
      {"empty value", {"--lang="}, [](auto& a) { a.Language = ""; }},
      {"unknown", {"--password=abc", "-x", ""}, [](auto&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchArguments expected;
    c.expect(expected);
    // One bad --size does not end the parsing: 800x600, bad, 1600x900 ends at 1600x900.
    EXPECT_EQ(LaunchArguments::Parse(c.args), expected);
  }
}

}  // namespace
}  // namespace vellmar
