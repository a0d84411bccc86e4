#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar {

enum class JsonType { Null, Bool, Number, String, Array, Object };

struct JsonMember;

/// A parsed JSON value. Numbers keep their text exactly as written, objects keep their members
/// in document order including duplicates; lookups decide which duplicate counts.
class JsonValue {
 public:
  JsonValue() = default;

  static JsonValue Null();
  static JsonValue Bool(bool value);
  /// A number from its JSON text (for example "1e3"); the caller vouches that the text is valid.
  static JsonValue Number(std::string text);
  static JsonValue Number(std::int64_t value);
  static JsonValue String(std::string value);
  // Overloads and out-of-line bodies rather than default arguments or inline bodies: clang
  // instantiates a vector of JsonMember there, before JsonMember is complete.
  static JsonValue Array();
  static JsonValue Array(std::vector<JsonValue> items);
  static JsonValue Object();
  static JsonValue Object(std::vector<JsonMember> members);

  JsonType Type() const { return m_type; }
  bool IsNull() const { return m_type == JsonType::Null; }
  bool IsBool() const { return m_type == JsonType::Bool; }
  bool IsNumber() const { return m_type == JsonType::Number; }
  bool IsString() const { return m_type == JsonType::String; }
  bool IsArray() const { return m_type == JsonType::Array; }
  bool IsObject() const { return m_type == JsonType::Object; }

  /// The flag of a Bool value; false for every other kind.
  bool AsBool() const { return m_type == JsonType::Bool && m_bool; }
  /// The text of a String value, or the number text of a Number; empty for other kinds.
  const std::string& Text() const { return m_text; }
  const std::vector<JsonValue>& Items() const { return m_items; }
  const std::vector<JsonMember>& Members() const { return m_members; }

  /// A Number written as an integer (optional minus, digits only) that fits 64 bits; else none.
  std::optional<std::int64_t> ToInt64() const;
  /// A Number written as an integer that fits 32 bits; else none.
  std::optional<std::int32_t> ToInt32() const;
  /// The value of a Number; none for other kinds or values beyond the double range.
  std::optional<double> ToDouble() const;

  /// The first member named exactly `name`, or null.
  const JsonValue* Find(std::string_view name) const;
  /// The first member whose name equals `name` ignoring ASCII letter case, or null.
  const JsonValue* FindIgnoreCase(std::string_view name) const;

  /// Appends a member to an Object value (duplicates are kept).
  void Add(std::string name, JsonValue value);
  /// Appends an item to an Array value.
  void Push(JsonValue value);

  bool operator==(const JsonValue&) const;

 private:
  JsonType m_type = JsonType::Null;
  bool m_bool = false;
  std::string m_text;
  std::vector<JsonValue> m_items;
  std::vector<JsonMember> m_members;
};

struct JsonMember {
  std::string Name;
  JsonValue Value;

  bool operator==(const JsonMember&) const = default;
};

/// The two dialects of JSON that the launcher reads.
enum class JsonDialect {
  /// Configuration files: comments and trailing commas allowed (keys are then looked up with
  /// FindIgnoreCase, where the first occurrence wins).
  Config,
  /// Store documents and every other file: standard JSON only.
  Strict,
};

/// Parsing. Both dialects skip a UTF-8 byte-order mark, require valid UTF-8 (escapes included), reject trailing
/// content and limit nesting to 64 levels.
class JsonReader {
 public:
  static constexpr int kMaxDepth = 64;
  /// The reason given for a "\u" escape of a lone surrogate, which no UTF-8 text can hold.
  static constexpr std::string_view kLoneSurrogate = "surrogate isolado em escape \\u";

  /// Parses `text`; a malformed document raises a Format error naming the position.
  static JsonValue Parse(std::string_view text, JsonDialect dialect);
  /// Parse, but none instead of an error.
  static std::optional<JsonValue> TryParse(std::string_view text, JsonDialect dialect);
};

/// Serialisation. Non-ASCII characters are written as \u escapes, so the output is pure ASCII.
class JsonWriter {
 public:
  /// No white space at all.
  static std::string Compact(const JsonValue& value);
  /// Two spaces per level and CR LF line ends, without a final line end.
  static std::string Indented(const JsonValue& value);
  /// `text` as a JSON string literal, quotes included, escaped as Compact writes it.
  static std::string Quote(std::string_view text);
};

}  // namespace vellmar
