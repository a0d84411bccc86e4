/*
 * Holds JSON as a tree of JsonValue and converts it from and to text. Parsing streams RapidJSON
 * events into ValueBuilder, which assembles containers on a stack and gives up the finished root;
 * writing walks the tree and replays it as writer events. Numbers stay in their source spelling
 * the whole way and are converted only when a caller asks, so a round trip loses no digits. Both
 * directions keep object members in order, duplicates included.
 */
#include "base/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/error.h"
#include "base/json_sax.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vellmar {

JsonValue JsonValue::Null() { return {}; }

JsonValue JsonValue::Bool(bool value) {
  JsonValue v;
  v.m_type = JsonType::Bool;
  v.m_bool = value;
  return v;
}

// The text is not checked here, and the writer emits it raw, so the caller must pass a valid JSON
// number.
JsonValue JsonValue::Number(std::string text) {
  JsonValue v;
  v.m_type = JsonType::Number;
  v.m_text = std::move(text);
  return v;
}

JsonValue JsonValue::Number(std::int64_t value) { return Number(std::to_string(value)); }

JsonValue JsonValue::String(std::string value) {
  JsonValue v;
  v.m_type = JsonType::String;
  v.m_text = std::move(value);
  return v;
}

JsonValue JsonValue::Array() { return Array(std::vector<JsonValue>{}); }

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v;
  v.m_type = JsonType::Array;
  v.m_items = std::move(items);
  return v;
}

JsonValue JsonValue::Object() { return Object(std::vector<JsonMember>{}); }

JsonValue JsonValue::Object(std::vector<JsonMember> members) {
  JsonValue v;
  v.m_type = JsonType::Object;
  v.m_members = std::move(members);
  return v;
}

std::optional<std::int64_t> JsonValue::ToInt64() const {
  if (m_type != JsonType::Number) return std::nullopt;
  std::int64_t value = 0;
  const char* end = m_text.data() + m_text.size();
  auto [ptr, ec] = std::from_chars(m_text.data(), end, value);
  // The whole text must be an integer in range: "12" gives 12, while "1.0" and "1e3" stop early
  // and "9223372036854775808" overflows, so all three give none.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::int32_t> JsonValue::ToInt32() const {
  auto value = ToInt64();
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<double> JsonValue::ToDouble() const {
  if (m_type != JsonType::Number) return std::nullopt;
  double value = 0;
  const char* end = m_text.data() + m_text.size();
  auto [ptr, ec] = std::from_chars(m_text.data(), end, value);
  // "1e999" is out of range and gives none. The finite check is for "inf" and "nan", which
  // from_chars accepts and Number(text) could hold.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The first of several equal names wins, and a value that is not an object has no members to
// match. The pointer refers into m_members, so a later Add can invalidate it.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& member : m_members) {
    if (member.Name == name) return &member.Value;
  }
  return nullptr;
}

const JsonValue* JsonValue::FindIgnoreCase(std::string_view name) const {
  for (const auto& member : m_members) {
    if (EqualsIgnoreCase(member.Name, name)) return &member.Value;
  }
  return nullptr;
}

void JsonValue::Add(std::string name, JsonValue value) { m_members.push_back({std::move(name), std::move(value)}); }

void JsonValue::Push(JsonValue value) { m_items.push_back(std::move(value)); }

// Numbers compare by spelling, so 1 and 1.0 differ, and objects with the same members in another
// order are unequal.
bool JsonValue::operator==(const JsonValue& other) const {
  return m_type == other.m_type && m_bool == other.m_bool && m_text == other.m_text && m_items == other.m_items &&
         m_members == other.m_members;
}

namespace {

// Builds JsonValues from RapidJSON's SAX events with an explicit stack, so that nesting costs
// no recursion of ours; the depth limit stops RapidJSON's own recursion early.
class ValueBuilder {
 public:
  bool Null() { return Put(JsonValue::Null()); }
  bool Bool(bool b) { return Put(JsonValue::Bool(b)); }
  // The parse flags deliver numbers through RawNumber; these overloads complete the handler
  // interface and would stop the parse if called.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    return Put(JsonValue::Number(std::string(str, length)));
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    if (!ValidText({str, length})) return false;
    return Put(JsonValue::String(std::string(str, length)));
  }
  bool StartObject() { return Open(JsonValue::Object()); }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    if (!ValidText({str, length})) return false;
    // Held until its value is complete, which for a container is at its closing bracket.
    m_keys.emplace_back(str, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(JsonValue::Array()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool DepthExceeded() const { return m_depthExceeded; }
  bool LoneSurrogate() const { return m_loneSurrogate; }
  JsonValue TakeRoot() { return std::move(m_root); }

 private:
  // RapidJSON 1.1.0 decodes a "\u" escape of a lone low surrogate into bytes that are not UTF-8;
  // such text could not be written back.
  bool ValidText(std::string_view text) {
    m_loneSurrogate = !utf8::IsValid(text);
    return !m_loneSurrogate;
  }

  bool Open(JsonValue container) {
    // kMaxDepth open containers are allowed and the next one is refused. Returning false ends the
    // parse, and the flag tells Parse why.
    if (m_stack.size() >= static_cast<std::size_t>(JsonReader::kMaxDepth)) {
      m_depthExceeded = true;
      return false;
    }
    m_stack.push_back(std::move(container));
    return true;
  }

  bool Close() {
    // Popped before Put, so that the finished container lands in its parent, or becomes the root
    // when the stack is empty.
    JsonValue done = std::move(m_stack.back());
    m_stack.pop_back();
    return Put(std::move(done));
  }

  bool Put(JsonValue value) {
    if (m_stack.empty()) {
      m_root = std::move(value);
    } else if (m_stack.back().IsObject()) {
      // The last key is the one waiting for this value. In {"a":{"b":1}} the keys are a, b when 1
      // arrives: b is taken for it, and a remains for the inner object when that closes.
      m_stack.back().Add(std::move(m_keys.back()), std::move(value));
      m_keys.pop_back();
    } else {
      m_stack.back().Push(std::move(value));
    }
    return true;
  }

  std::vector<JsonValue> m_stack;
  std::vector<std::string> m_keys;
  JsonValue m_root;
  bool m_depthExceeded = false;
  bool m_loneSurrogate = false;
};

// Numbers arrive as text to keep their exact spelling, and malformed UTF-8 in the input is a parse
// error.
constexpr unsigned kStrictFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
constexpr unsigned kConfigFlags = kStrictFlags | rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag;

std::string_view WithoutBom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

template <typename Writer>
void WriteValue(Writer& writer, const JsonValue& value) {
  switch (value.Type()) {
    case JsonType::Null: writer.Null(); break;
    case JsonType::Bool: writer.Bool(value.AsBool()); break;
    // Written as it stands, without quotes, so 1.50 does not turn into 1.5.
    case JsonType::Number: writer.RawValue(value.Text().data(), value.Text().size(), rapidjson::kNumberType); break;
    case JsonType::String:
      writer.String(value.Text().data(), static_cast<rapidjson::SizeType>(value.Text().size()));
      break;
    case JsonType::Array:
      writer.StartArray();
      // Recurses once per nesting level. Parsed values are bounded by kMaxDepth; values built in
      // code are as deep as their builder made them.
      for (const auto& item : value.Items()) WriteValue(writer, item);
      writer.EndArray();
      break;
    case JsonType::Object:
      writer.StartObject();
      for (const auto& member : value.Members()) {
        writer.Key(member.Name.data(), static_cast<rapidjson::SizeType>(member.Name.size()));
        WriteValue(writer, member.Value);
      }
      writer.EndObject();
      break;
  }
}

using AsciiBuffer = rapidjson::GenericStringBuffer<rapidjson::ASCII<>>;

}  // namespace

JsonValue JsonReader::Parse(std::string_view text, JsonDialect dialect) {
  text = WithoutBom(text);
  ValueBuilder builder;
  rapidjson::ParseResult result = dialect == JsonDialect::Config ? ParseJsonSax<kConfigFlags>(text, builder)
                                                                 : ParseJsonSax<kStrictFlags>(text, builder);
  if (result) return builder.TakeRoot();
  // The builder's own reasons come first, because RapidJSON reports a handler that returned false
  // only as a terminated parse.
  std::string reason = builder.DepthExceeded()   ? "aninhamento acima de " + std::to_string(kMaxDepth) + " níveis"
                       : builder.LoneSurrogate() ? std::string(kLoneSurrogate)
                                                 : rapidjson::GetParseError_En(result.Code());
  throw Error(ErrorKind::Format, "JSON inválido na posição " + std::to_string(result.Offset()) + ": " + reason);
}

std::optional<JsonValue> JsonReader::TryParse(std::string_view text, JsonDialect dialect) {
  try {
    return Parse(text, dialect);
  } catch (const Error&) {
    // Only Error means invalid text here; other exceptions, such as a failed allocation, still
    // reach the caller.
    return std::nullopt;
  }
}

std::string JsonWriter::Compact(const JsonValue& value) {
  AsciiBuffer buffer;
  rapidjson::Writer<AsciiBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
  WriteValue(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JsonWriter::Quote(std::string_view text) {
  // Printable ASCII without quotes or backslashes needs no escaping, so the writer can be skipped.
  // Empty text counts as plain and gives a pair of quotes.
  bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
  });
  if (plain) return "\"" + std::string(text) + "\"";
  AsciiBuffer buffer;
  rapidjson::Writer<AsciiBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JsonWriter::Indented(const JsonValue& value) {
  AsciiBuffer buffer;
  rapidjson::PrettyWriter<AsciiBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
  writer.SetIndent(' ', 2);
  WriteValue(writer, value);
  // Strings are escaped, so every raw line feed in the output is a line break of the layout.
  std::string text;
  // An eighth more leaves room for the added carriage returns; a layout with shorter lines merely
  // makes the string grow.
  text.reserve(buffer.GetSize() + buffer.GetSize() / 8);
  for (char c : std::string_view(buffer.GetString(), buffer.GetSize())) {
    // Lines end in CR LF on every platform: {"a":1} becomes three lines with two such breaks and
    // none after the last brace.
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

}  // namespace vellmar
