/*
 * Checks the launcher's translated texts, from the stored language files up to the accessors that
 * fill in placeholders. The file test holds every listed language against the key list and against
 * English, so a translation cannot lose a key or an argument. The other tests fix the lookup
 * rules, the wording chosen for failures, durations and news, and the errors for bad input.
 * Language sets obtained through For are shared between tests, while parsing errors are provoked
 * with JSON built in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "texts/launcher_texts.h"

namespace vellmar {
namespace {

// Collects the distinct numbered placeholders of a text. Being a set, it ignores order and
// repetition: "{1} of {0}, {1}" gives {0} and {1}, so a translation may reorder or repeat
// arguments but not drop or add one.
std::set<std::string> PlaceholdersOf(const std::string& text) {
  static const std::regex placeholder(R"(\{\d+\})");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) found.insert(it->str());
  return found;
}

// Passes only if `call` throws an Error with this kind and exactly this message. Returning
// normally is recorded as a failure, and an exception of another type escapes to the test
// framework, which fails the test.
void ExpectError(const std::function<void()>& call, ErrorKind kind, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), kind);
    EXPECT_EQ(error.what(), message);
  }
}

/// A language file with every key set to its own name, then `extra` members appended.
std::string CompleteFile(const std::string& extra = "") {
  std::string json = "{";
  for (std::string_view key : LauncherTexts::Keys) json += "\"" + std::string(key) + "\":\"" + std::string(key) + "\",";
  // The closing "x" member carries no comma, so `extra` must be empty or end with one; strict JSON
  // refuses a comma before the brace.
  return json + extra + "\"x\":\"x\"}";
}

TEST(LauncherTextsFiles, EveryLanguageHasExactlyTheKeysAndTheEnglishPlaceholders) {
  const std::map<std::string, std::string> english = LauncherTexts::Parse(LauncherTexts::ReadFile("eng"));
  // Each name is written in its own language. A code added to Codes needs an entry here too, or
  // names.at below throws.
  const std::map<std::string_view, std::string> names = {
      {"por", "Português"}, {"eng", "English"}, {"spn", "Español"}, {"pol", "Polski"}, {"tha", "ไทย"}};
  // set_difference needs both ranges sorted the same way, which the set and the multiset below
  // provide.
  const std::set<std::string> keys(LauncherTexts::Keys.begin(), LauncherTexts::Keys.end());
  for (std::string_view code : LauncherTexts::Codes) {
    SCOPED_TRACE(std::string(code));
    const std::string text = LauncherTexts::ReadFile(code);
    // Raw members, so that a repeated key cannot hide behind the later-wins rule.
    const JsonValue root = JsonReader::Parse(text, JsonDialect::Strict);
    // A multiset keeps repeated names. A key written twice in the file matches the single entry in
    // `keys` once, and the surplus copy ends up in `extra`.
    std::multiset<std::string> members;
    for (const JsonMember& member : root.Members()) {
      // Not fatal, so one run lists every member that is not a string.
      EXPECT_TRUE(member.Value.IsString()) << member.Name;
      members.insert(member.Name);
    }
    std::set<std::string> missing, extra;
    std::ranges::set_difference(keys, members, std::inserter(missing, missing.end()));
    std::ranges::set_difference(members, keys, std::inserter(extra, extra.end()));
    EXPECT_THAT(missing, testing::IsEmpty());
    EXPECT_THAT(extra, testing::IsEmpty());

    const std::map<std::string, std::string> texts = LauncherTexts::Parse(text);
    for (const auto& [key, value] : texts) {
      SCOPED_TRACE(key);
      EXPECT_FALSE(value.empty());
      // at() throws if English lacks the key, which ends the test at that point instead of
      // comparing against an empty text.
      EXPECT_EQ(PlaceholdersOf(value), PlaceholdersOf(english.at(key)));
    }
    EXPECT_EQ(texts.at("languageName"), names.at(code));
    EXPECT_EQ(texts.at("app.title"), "Vellmar Online");
    EXPECT_EQ(texts.at("gate.startingSub"), "Vellmar Online");
    // Goes through the lookup the launcher itself uses, so a file that parses but cannot be turned
    // into a full set of texts fails here.
    EXPECT_NO_THROW(LauncherTexts::For(code));
  }
}

// No trimming and no case folding, in contrast to For, which accepts " ENG " as English.
TEST(LauncherTexts, IsCodeComparesExactly) {
  EXPECT_TRUE(LauncherTexts::IsCode("eng"));
  EXPECT_TRUE(LauncherTexts::IsCode("tha"));
  EXPECT_FALSE(LauncherTexts::IsCode("ENG"));
  EXPECT_FALSE(LauncherTexts::IsCode(" eng"));
  EXPECT_FALSE(LauncherTexts::IsCode(""));
}

TEST(LauncherTexts, ForNormalisesTheCodeAndCachesOneSetPerLanguage) {
  struct Case {
    std::optional<std::string_view> code;
    std::string_view language;
    std::string_view name;
  } cases[] = {
      {" ENG ", "eng", "English"}, {"pol", "pol", "Polski"}, {"Tha", "tha", "ไทย"},
      {"xx", "por", "Português"},  {"", "por", "Português"}, {std::nullopt, "por", "Português"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code.value_or("<none>")));
    const LauncherTexts& texts = LauncherTexts::For(c.code);
    EXPECT_EQ(texts.LanguageName(), c.name);
    // Comparing addresses shows that each spelling leads to the same cached object and not merely
    // to an equal one.
    EXPECT_EQ(&texts, &LauncherTexts::For(c.language));
  }
}

TEST(LauncherTexts, TypedAccessorsReadTheirKeysAndFillPlaceholders) {
  const LauncherTexts& english = LauncherTexts::For("eng");
  EXPECT_EQ(english.AssetsFetching(3, 120), "Downloading game files: 3/120");
  EXPECT_EQ(english.FooterGameIncoming("1.2.0", "1.3.0"), "1.2.0 → 1.3.0");
  // The caller passes bare values; the percent sign and the "/s" come from the language's pattern.
  EXPECT_EQ(english.UpdateDownloading("2.0.1", "42", "3.5 MB"), "Downloading version 2.0.1: 42% (3.5 MB/s)");
  EXPECT_EQ(english.AssetsPlanFetch(-7, "1.0 MB"), "Downloading -7 files (1.0 MB)…");
  // 4000000000 does not fit in 32 bits, so the counts must stay 64 bits wide all the way to the
  // text.
  EXPECT_EQ(english.GameFetching(0, 4000000000), "Downloading the game: 0/4000000000");
  EXPECT_EQ(english.GateUpdating(), "Updating...");
  EXPECT_EQ(english.OptionsTagDefault(), "default");
  EXPECT_EQ(english.FooterWithGame("Launcher 1.0", "Modern 2.0"), "Launcher 1.0 · Modern 2.0");
  EXPECT_EQ(LauncherTexts::For("por").PlayLabel(), "Jogar");
  EXPECT_EQ(english.FileRefused(FileRefusal::InUse), "in use by another program");
  EXPECT_EQ(english.FileRefused(FileRefusal::NameNotAllowed), "name not allowed on Windows");
  EXPECT_EQ(LauncherTexts::For("por").FileRefused(FileRefusal::ReadOnly), "somente leitura");
  // No refusal gives an empty text, so a caller must not print it as a reason on its own.
  EXPECT_EQ(english.FileRefused(FileRefusal::None), "");
}

// Two inputs choose the wording. A count above zero gives "N failed", with the refusal in brackets
// if there is one; a count of zero gives the refusal alone. The system's own text appears only
// when there is neither, as in the last case.
TEST(LauncherTexts, AFailedRunNamesWhyTheSystemRefusedAFileInsteadOfTheSystemsText) {
  const LauncherTexts& english = LauncherTexts::For("eng");
  const LauncherTexts& spanish = LauncherTexts::For("spn");
  struct Case {
    const char* Name;
    const LauncherTexts& Texts;
    std::int32_t FailedFiles;
    FileRefusal Refusal;
    std::string Expected;
  } cases[] = {
      {"one file held", english, 1, FileRefusal::InUse, "1 failed (in use by another program)"},
      {"files failed for other reasons", english, 3, FileRefusal::None, "3 failed"},
      {"a run stopped by a denial", english, 0, FileRefusal::NoPermission, "no permission"},
      {"a name Windows cannot hold", spanish, 0, FileRefusal::NameNotAllowed, "nombre no permitido en Windows"},
      {"a read-only file", spanish, 2, FileRefusal::ReadOnly, "2 con errores (de solo lectura)"},
      {"no refusal", english, 0, FileRefusal::None, "Access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Texts.ContentFailure(c.FailedFiles, c.Refusal, "Access denied"), c.Expected);
  }
}

// From one hour on, seconds are dropped and not rounded: 7399 s is 2 h, 3 min and 19 s, shown as
// "2 h 3 min". Below that, minutes and seconds are shown, with a zero second part kept, as in "1
// min 0 s".
TEST(LauncherTexts, DurationPicksItsUnitsByLength) {
  struct Case {
    const char* language;
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {"eng", 0, "0 s"},
      {"eng", 59, "59 s"},
      {"eng", 60, "1 min 0 s"},
      {"eng", 3599, "59 min 59 s"},
      {"eng", 3600, "1 h 0 min"},
      {"eng", 7399, "2 h 3 min"},
      {"pol", 7399, "2 godz. 3 min"},
      {"tha", 75, "1 นาที 15 วินาที"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.seconds));
    EXPECT_EQ(LauncherTexts::For(c.language).Duration(c.seconds), c.text);
  }
}

// Doubled braces are no escape: in "{{0}}" the inner "{0}" is replaced, leaving "{a}". A number
// without an argument, a name, an empty pair and an unclosed brace stay as written.
TEST(LauncherTexts, FormatTextReplacesOnlyPlaceholdersThatHaveArguments) {
  struct Case {
    std::string_view pattern;
    std::string_view expected;
  } cases[] = {
      {"{1} then {0}, {0} again", "b then a, a again"},
      {"{2} has no argument", "{2} has no argument"},
      {"{x} {} {{0}} {0", "{x} {} {a} {0"},
      {"{0}{1}", "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern));
    EXPECT_EQ(LauncherTexts::FormatText(c.pattern, {"a", "b"}), c.expected);
  }
  // Arguments are copied as they are, never read as placeholders themselves.
  EXPECT_EQ(LauncherTexts::FormatText("{0}:{1}", {"{1}", "x"}), "{1}:x");
}

// Types 2 and 3 have tags of their own; other numbers tested, zero and negative ones included,
// fall back to "News".
TEST(LauncherTexts, NewsTagFollowsTheNewsType) {
  const LauncherTexts& english = LauncherTexts::For("eng");
  struct Case {
    std::int32_t type;
    std::string_view tag;
  } cases[] = {{2, "Event"}, {3, "Maintenance"}, {1, "News"}, {4, "News"}, {0, "News"}, {-3, "News"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(LauncherTexts::NewsTag(english, c.type), c.tag);
  }
}

TEST(LauncherTexts, FromJsonNamesTheFirstMissingKeyAndIgnoresWhatIsNotText) {
  LauncherTexts complete = LauncherTexts::FromJson(CompleteFile());
  EXPECT_EQ(complete.NewsTitle(), "news.title");
  EXPECT_EQ(complete.UpdateError("x"), "update.error");

  // A later duplicate wins.
  EXPECT_EQ(LauncherTexts::FromJson(CompleteFile("\"news.title\":\"Later\",")).NewsTitle(), "Later");

  std::string withoutTwo = CompleteFile();
  // Each pattern takes the whole member with its comma, so the remaining text is still valid JSON
  // and the failure is about keys, not syntax. If a key were renamed, find would return npos and
  // erase would throw.
  for (std::string key : {"\"options.save\":\"options.save\",", "\"assets.bytes\":\"assets.bytes\","}) {
    withoutTwo.erase(withoutTwo.find(key), key.size());
  }
  // Only one of the two missing keys is reported, and it is not the one removed first.
  ExpectError([&] { LauncherTexts::FromJson(withoutTwo); }, ErrorKind::NotFound, "launcher lang: assets.bytes");

  // A member that is not a string does not count as the key.
  std::string numeric = CompleteFile();
  // Only the member's name and value are replaced; its comma stays, so the file still parses.
  numeric.replace(numeric.find("\"footer.game\""), std::string("\"footer.game\":\"footer.game\"").size(),
                  "\"footer.game\":12");
  ExpectError([&] { LauncherTexts::FromJson(numeric); }, ErrorKind::NotFound, "launcher lang: footer.game");

  // Three refusals before any key is looked at: a root that is not an object, a trailing comma,
  // and a comment.
  EXPECT_THROW(LauncherTexts::FromJson("[]"), Error);
  EXPECT_THROW(LauncherTexts::Parse("{\"a\":\"b\",}"), Error);
  EXPECT_THROW(LauncherTexts::Parse("{\"a\":\"b\" // note\n}"), Error);
}

// Unlike For, ReadFile has no fallback language: an unknown code throws, and the message carries
// the full resource name.
TEST(LauncherTexts, ResourcesAreNamedByCodeAndAMissingOneIsNotFound) {
  EXPECT_EQ(LauncherTexts::ResourceOf("eng"), "Vellmar.Launcher.Lang.eng.json");
  EXPECT_THAT(LauncherTexts::ReadFile("eng"), testing::StartsWith("{"));
  try {
    LauncherTexts::ReadFile("deu");
    FAIL() << "read";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::NotFound);
    EXPECT_THAT(error.what(), testing::HasSubstr("Vellmar.Launcher.Lang.deu.json"));
  }
}

}  // namespace
}  // namespace vellmar
