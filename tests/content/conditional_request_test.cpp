/*
 * Covers what is needed to answer a conditional request for a file: HTTP dates, entity tags, the
 * validators of a file, and the decision drawn from them. The validators join a tag and a date
 * taken from path, size and write time, and the request weighs its headers against both. Weak and
 * strong validators run through the tests: a weak one can show that a client's copy is still
 * current, but not that a byte range fits it.
 */
#include "serving/conditional_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "serving/entity_tag.h"
#include "serving/file_validators.h"
#include "serving/http_date.h"

namespace vellmar::store {
namespace {

using namespace std::chrono;

// One moment that the three accepted spellings below must all give.
constexpr sys_seconds kNov6 = sys_days(1994y / November / 6) + 8h + 49min + 37s;

TEST(HttpDate, WritesThePreferredFormAndReadsAllThree) {
  EXPECT_EQ(HttpDate::Format(kNov6), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Day, hour, minute and second are padded to two digits.
  EXPECT_EQ(HttpDate::Format(sys_days(2025y / January / 2) + 3h + 4min + 5s), "Thu, 02 Jan 2025 03:04:05 GMT");
  struct Case {
    const char* text;
    std::optional<sys_seconds> expected;
  };
  // Two-digit years are placed in a century: 94 gives 1994 and 25 gives 2025. Spaces around the
  // text are ignored, but the fields are strict: 31 February, hour 24, a one-digit hour and a zone
  // other than GMT give no date.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6},
      {"  Sun, 06 Nov 1994 08:49:37 GMT ", kNov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6},
      {"Sun Nov  6 08:49:37 1994", kNov6},
      {"Thursday, 02-Jan-25 03:04:05 GMT", sys_days(2025y / January / 2) + 3h + 4min + 5s},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nox 1994 08:49:37 GMT", std::nullopt},
      {"Sun, -6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"784111777", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HttpDate::Parse(c.text), c.expected);
  }
}

TEST(EntityTag, ReadsListsWithWeakTagsAndCommasInsideQuotes) {
  struct Case {
    const char* text;
    std::optional<std::vector<EntityTag>> expected;
  };
  // Empty list items are skipped, and an empty text is a valid list with no tags, unlike a
  // malformed one, which gives nullopt. One bad item fails the whole list. The weak mark is an
  // uppercase W only, and a comma inside quotes belongs to the tag.
  const Case cases[] = {
      {R"("a")", std::vector<EntityTag>{{"a", false}}},
      {R"( W/"a" ,, "b,c" )", std::vector<EntityTag>{{"a", true}, {"b,c", false}}},
      {R"("")", std::vector<EntityTag>{{"", false}}},
      {"", std::vector<EntityTag>{}},
      {"a", std::nullopt},
      {R"("a" "b")", std::nullopt},
      {R"("a)", std::nullopt},
      {R"(w/"a")", std::nullopt},
      {"\"a\x01\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EntityTag::ParseList(c.text), c.expected);
  }
  EXPECT_EQ((EntityTag{"a", true}).Text(), R"(W/"a")");
  // A weak match compares only the quoted text. A strong match also fails when one side is weak,
  // even if the texts are equal.
  EXPECT_TRUE((EntityTag{"a", true}).WeakMatch({"a", false}));
  EXPECT_FALSE((EntityTag{"a", true}).StrongMatch({"a", false}));
  EXPECT_FALSE((EntityTag{"a", false}).StrongMatch({"b", false}));
}

TEST(FileValidators, ObjectsAreTaggedByTheirHashOtherFilesByEveryWrite) {
  const std::string sha = "3fa4" + std::string(60, '0');
  const system_clock::time_point written = sys_days(2025y / January / 2) + 3h + 4min + 5s + 123456789ns;
  // Serves as the current time. An hour after the write, no later write can share its second, so
  // both validators count as strong.
  const system_clock::time_point later = written + 1h;
  FileValidators settled = FileValidators::Of("/store/a.bin", 10, written, later);
  EXPECT_FALSE(settled.ETag.Weak);
  EXPECT_TRUE(settled.LastModifiedStrong);
  // The header carries whole seconds, so the 123456789 ns are cut off and not rounded up.
  EXPECT_EQ(settled.LastModified, floor<seconds>(written));
  // Any write, even one that keeps the size or lands in the same second, gives a new tag.
  EXPECT_NE(FileValidators::Of("/store/a.bin", 10, written + 1ns, later).ETag, settled.ETag);
  EXPECT_NE(FileValidators::Of("/store/a.bin", 11, written, later).ETag, settled.ETag);
  // Written within the last second: a second write could still keep both validators as they are.
  FileValidators fresh = FileValidators::Of("/store/a.bin", 10, written, written + 999ms);
  EXPECT_TRUE(fresh.ETag.Weak);
  // Only the weak mark differs. A tag handed out while the file was fresh therefore still matches
  // weakly once the file has settled.
  EXPECT_EQ(fresh.ETag.Opaque, settled.ETag.Opaque);
  EXPECT_FALSE(fresh.LastModifiedStrong);
  // A file written "in the future" (a clock set wrong) never claims a Last-Modified after now.
  FileValidators ahead = FileValidators::Of("/store/a.bin", 10, later, written);
  // The last two arguments are swapped: the write lies an hour after the current time, so the
  // current time is reported instead.
  EXPECT_EQ(ahead.LastModified, floor<seconds>(written));
  EXPECT_TRUE(ahead.ETag.Weak);

  FileValidators object = FileValidators::Of("/store/objects/3f/" + sha, 10, written, written);
  // Strong even at the very instant of writing, because the tag is the hash from the path and does
  // not depend on the write time.
  EXPECT_EQ(object.ETag, (EntityTag{sha, false}));
  struct Case {
    std::string path;
    bool isObject;
  };
  // The path must end in a segment "objects", the first two digits of the hash, and the hash
  // itself. Directory "ab" does not fit a hash starting with 3f, and "xobjects" shows that whole
  // segments are compared.
  const Case cases[] = {
      {"/objects/3f/" + sha, true},
      {"/store/objects/3f/" + sha, true},
      {"/store/objects/ab/" + sha, false},
      {"/store/objects/3f/" + sha + ".blocks", false},
      {"/store/other/3f/" + sha, false},
      {"/store/xobjects/3f/" + sha, false},
      {"/3f/" + sha, false},
      {"/store/objects/3f/" + sha.substr(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileValidators::IsObjectPath(c.path), c.isObject);
  }
}

TEST(ConditionalRequest, IfNoneMatchDecidesBeforeTheDateAndIfRangeNeedsAStrongMatch) {
  const sys_seconds modified = sys_days(2025y / January / 2) + 3h + 4min + 5s;
  // The two share tag text and date and differ only in strength, so a different answer for them
  // comes from strength alone.
  const FileValidators file{{"x", false}, modified, true};
  const FileValidators fresh{{"x", true}, modified, false};
  const std::string date = "Thu, 02 Jan 2025 03:04:05 GMT";
  struct Case {
    const char* name;
    // The three values are If-None-Match, If-Modified-Since and If-Range. An absent header
    // (nullopt) is not the same as an empty one: without If-Range the range applies, with an empty
    // one it does not.
    ConditionalRequest request;
    const FileValidators* file;
    bool notModified;
    bool rangeApplies;
  };
  const Case cases[] = {
      {"nothing", {}, &file, false, true},
      {"empty If-None-Match", {"", std::nullopt, std::nullopt}, &file, false, true},
      {"malformed If-None-Match", {"x", std::nullopt, std::nullopt}, &file, false, true},
      {"fresh file, strong tag asked", {R"("x")", std::nullopt, std::nullopt}, &fresh, true, true},
      {"If-Modified-Since ignored beside If-None-Match", {R"("y")", date, std::nullopt}, &file, false, true},
      {"If-Range by tag", {std::nullopt, std::nullopt, R"( "x" )"}, &file, false, true},
      {"If-Range by a weak file tag", {std::nullopt, std::nullopt, R"("x")"}, &fresh, false, false},
      {"If-Range by date", {std::nullopt, std::nullopt, date}, &file, false, true},
      {"If-Range by a weak date", {std::nullopt, std::nullopt, date}, &fresh, false, false},
      {"If-Range by another spelling of the date",
       {std::nullopt, std::nullopt, "Thursday, 02-Jan-25 03:04:05 GMT"},
       &file,
       false,
       false},
      {"If-Range empty", {std::nullopt, std::nullopt, ""}, &file, false, false},
  };
  // If-None-Match matches weakly, so a fresh file can still be reported as not modified, while
  // If-Range refuses it. With tag "y" the equal date is not consulted and the file counts as
  // modified. If-Range compares a date as text: another spelling of the same moment does not
  // apply.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.NotModified(*c.file), c.notModified);
    EXPECT_EQ(c.request.RangeApplies(*c.file), c.rangeApplies);
  }
}

}  // namespace
}  // namespace vellmar::store
