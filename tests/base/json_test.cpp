/*
 * Checks the JSON reader, its value type and the writer together. Parsing runs under two dialects,
 * where Config also takes comments and trailing commas that Strict rejects. Numbers are kept as
 * their source text through reading and writing, and become an int32 or a double only on request,
 * so values outside those ranges still survive a round trip.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vellmar {
namespace {

// Nested(2) gives "[[]]". The table below uses it to fix the depth limit: 64 levels parse in both
// dialects, 65 in neither.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, AcceptsAndRejectsByDialect) {
  // `config` and `strict` say whether each dialect accepts the text. The two NUL rows pass an
  // explicit length because a plain literal would end at the NUL: the object takes 8 bytes, the
  // NUL is the 9th and the x the 10th.
  struct Case {
    const char* name;
    std::string text;
    bool config;
    bool strict;
  } cases[] = {
      {"plain object", R"({"a": 1})", true, true},
      {"line comment", "{// note\n\"a\": 1}", true, false},
      {"block comment", R"({/* note */ "a": 1})", true, false},
      {"trailing comma in object", R"({"a": 1,})", true, false},
      {"trailing comma in array", R"([1, 2,])", true, false},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", true, true},
      {"64 levels", Nested(64), true, true},
      {"65 levels", Nested(65), false, false},
      {"trailing content", R"({"a": 1} x)", false, false},
      {"trailing content after a NUL byte", std::string("{\"a\": 1}\0x", 10), false, false},
      {"a NUL byte after the document", std::string("{\"a\": 1}\0", 9), false, false},
      {"invalid UTF-8", "\"\xC3\x28\"", false, false},
      {"surrogate pair escape", R"(["\ud83d\ude00"])", true, true},
      {"lone low surrogate escape", R"(["a\ude00"])", false, false},
      {"lone low surrogate escape in a key", R"({"\udc00": 1})", false, false},
      {"lone high surrogate escape", R"(["\ud83d x"])", false, false},
      {"NaN", R"({"a": NaN})", false, false},
      {"empty", "", false, false},
      {"single quotes", "{'a': 1}", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonReader::TryParse(c.text, JsonDialect::Config).has_value(), c.config);
    EXPECT_EQ(JsonReader::TryParse(c.text, JsonDialect::Strict).has_value(), c.strict);
  }
}

TEST(JsonReader, MalformedDocumentIsAFormatErrorWithItsPosition) {
  try {
    JsonReader::Parse(R"({"a": })", JsonDialect::Strict);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Format);
    // The position is a zero-based offset: in `{"a": }` the closing brace, found where a value is
    // due, stands at 6.
    EXPECT_NE(std::string(error.what()).find("posição 6"), std::string::npos) << error.what();
  }
}

TEST(JsonReader, KeepsNumberTextMemberOrderAndDuplicates) {
  JsonValue root = JsonReader::Parse(R"({"b": 1e3, "a": 1.50, "B": -0, "b": 2})", JsonDialect::Strict);
  ASSERT_EQ(root.Members().size(), 4u);
  EXPECT_EQ(root.Members()[0].Name, "b");
  EXPECT_EQ(root.Members()[0].Value.Text(), "1e3");
  EXPECT_EQ(root.Members()[1].Value.Text(), "1.50");
  // Of duplicate names Find returns the first, so "b" gives 1e3 and not the later 2.
  EXPECT_EQ(root.Find("b")->Text(), "1e3");
  // The first member that matches in any case wins, even over a later exact match: this finds "b"
  // at index 0, not "B" at index 2.
  EXPECT_EQ(root.FindIgnoreCase("B")->Text(), "1e3");
  EXPECT_EQ(root.Find("B")->Text(), "-0");
  EXPECT_EQ(root.Find("c"), nullptr);
}

TEST(JsonReader, KeepsNumbersBeyondTheDoubleRangeAsWritten) {
  // 400 digits lie far beyond the largest double, about 1.8e308, though the text has no exponent
  // to show it.
  const std::string wideInteger(400, '9');
  const std::string text =
      "{\"a\": 1e400, \"b\": [2, -1E+999, " + wideInteger + R"(], "c": "q\"1e400\\", "d": 0.5e-400})";
  for (JsonDialect dialect : {JsonDialect::Strict, JsonDialect::Config}) {
    JsonValue root = JsonReader::Parse(text, dialect);
    EXPECT_EQ(root.Find("a")->Text(), "1e400");
    ASSERT_EQ(root.Find("b")->Items().size(), 3u);
    EXPECT_EQ(root.Find("b")->Items()[0].Text(), "2");
    EXPECT_EQ(root.Find("b")->Items()[1].Text(), "-1E+999");
    EXPECT_EQ(root.Find("b")->Items()[2].Text(), wideInteger);
    // Text that looks like a huge number inside a string must stay untouched, and the escaped
    // quote before it must not be taken for the string's end.
    EXPECT_EQ(root.Find("c")->Text(), "q\"1e400\\");
    EXPECT_EQ(root.Find("d")->Text(), "0.5e-400");
  }
  // The numbers inside the comments must not be mistaken for the value of "a". Config is needed
  // here since Strict rejects comments.
  JsonValue commented = JsonReader::Parse("{/* 1e400 */ \"a\": // 1e500\n 1e600, \"b\": 3}", JsonDialect::Config);
  EXPECT_EQ(commented.Find("a")->Text(), "1e600");
  EXPECT_EQ(commented.Find("b")->Text(), "3");
  // Positions of later faults stay those of the text as written.
  try {
    JsonReader::Parse(R"({"a": 1e400, })", JsonDialect::Strict);
    FAIL() << "no error";
  } catch (const Error& error) {
    // The brace after the trailing comma is at offset 13, counted with all five characters of
    // 1e400 in place.
    EXPECT_NE(std::string(error.what()).find("posição 13"), std::string::npos) << error.what();
  }
}

TEST(JsonValue, ReadsNumbersOnlyAsWritten) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> int32;
    std::optional<double> real;
  } cases[] = {
      {"8", 8, 8.0},
      {"-2147483648", INT32_MIN, -2147483648.0},
      {"2147483648", std::nullopt, 2147483648.0},
      {"1e3", std::nullopt, 1000.0},
      {"1.5", std::nullopt, 1.5},
      {"1.0", std::nullopt, 1.0},
      {"1e400", std::nullopt, std::nullopt},
      {"-1.5E+999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonValue value = JsonReader::Parse(c.text, JsonDialect::Strict);
    EXPECT_EQ(value.ToInt32(), c.int32);
    EXPECT_EQ(value.ToDouble(), c.real);
  }
}

TEST(JsonWriter, CompactEscapesNonAsciiAndKeepsNumberText) {
  JsonValue root = JsonValue::Object();
  root.Add("name", JsonValue::String("início \"x\"\n"));
  root.Add("n", JsonValue::Number("1e3"));
  root.Add("list", JsonValue::Array({JsonValue::Bool(true), JsonValue::Null()}));
  EXPECT_EQ(JsonWriter::Compact(root), R"({"name":"in\u00EDcio \"x\"\n","n":1e3,"list":[true,null]})");
  EXPECT_EQ(JsonReader::Parse(JsonWriter::Compact(root), JsonDialect::Strict), root);
}

TEST(JsonWriter, QuoteEscapesLikeCompact) {
  for (std::string_view text : {"plain/path.bin", "in\u00EDcio \"x\"\\", "tab\there", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(JsonWriter::Quote(text), JsonWriter::Compact(JsonValue::String(std::string(text))));
  }
}

TEST(JsonWriter, IndentedUsesTwoSpacesAndCrLf) {
  JsonValue root = JsonValue::Object();
  root.Add("game", JsonValue::String("line\nbreak"));
  root.Add("modern", JsonValue::String("1.0.0"));
  // The CR LF pairs stand only between lines: the newline inside the string stays an escaped \n,
  // and nothing follows the last brace.
  EXPECT_EQ(JsonWriter::Indented(root), "{\r\n  \"game\": \"line\\nbreak\",\r\n  \"modern\": \"1.0.0\"\r\n}");
  EXPECT_EQ(JsonWriter::Indented(JsonValue::Object()), "{}");
}

}  // namespace
}  // namespace vellmar
