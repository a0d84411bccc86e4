#pragma once

#include <rapidjson/reader.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_end.h"

namespace vellmar {

/// The numbers of a JSON text that RapidJSON's reader refuses although they are valid JSON: those
/// beyond the double range (1e400), which it rejects even where it hands numbers over as text.
class WideNumbers {
 public:
  /// Scans `text`; `comments` when the dialect allows them. A malformed text ends the scan early:
  /// the parser then reports it.
  static WideNumbers Find(std::string_view text, bool comments);

  bool Empty() const { return m_numbers.empty(); }
  /// The text with every such number replaced by "0" padded with spaces to its length, so that
  /// positions in error messages stay those of the original text.
  std::string_view MaskedText() const { return m_masked; }
  /// The number as written when the `index`-th number of the document (counted from 0) was
  /// replaced; null otherwise. Indexes must be asked in increasing order.
  const std::string* Original(std::size_t index);

 private:
  struct Number {
    std::size_t Index = 0;
    std::string Text;
  };

  std::string m_masked;
  std::vector<Number> m_numbers;
  std::size_t m_next = 0;
};

/// Hands a handler's events through, putting the written text back into replaced numbers.
template <typename Handler>
class WideNumberRestorer {
 public:
  WideNumberRestorer(Handler& handler, WideNumbers& wide) : m_handler(handler), m_wide(wide) {}

  bool Null() { return m_handler.Null(); }
  bool Bool(bool value) { return m_handler.Bool(value); }
  bool Int(int value) { return m_handler.Int(value); }
  bool Uint(unsigned value) { return m_handler.Uint(value); }
  bool Int64(std::int64_t value) { return m_handler.Int64(value); }
  bool Uint64(std::uint64_t value) { return m_handler.Uint64(value); }
  bool Double(double value) { return m_handler.Double(value); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    const std::string* original = m_wide.Original(m_count++);
    if (!original) return m_handler.RawNumber(text, length, copy);
    return m_handler.RawNumber(original->data(), static_cast<rapidjson::SizeType>(original->size()), true);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_handler.String(text, length, copy); }
  bool StartObject() { return m_handler.StartObject(); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_handler.Key(text, length, copy); }
  bool EndObject(rapidjson::SizeType count) { return m_handler.EndObject(count); }
  bool StartArray() { return m_handler.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return m_handler.EndArray(count); }

 private:
  Handler& m_handler;
  WideNumbers& m_wide;
  std::size_t m_count = 0;
};

/// RapidJSON's SAX reader with `Flags` (numbers as strings) over `text`; `handler` receives every
/// number exactly as written, those beyond the double range included. Text after a NUL byte is an
/// error, as any other text after the document. With `end` Padded the reader scans strings sixteen
/// bytes at a time (RapidJSON does that only on a NUL-terminated stream, reading on to the end of the
/// NUL's aligned block); the result is the same.
template <unsigned Flags, typename Handler>
rapidjson::ParseResult ParseJsonSax(std::string_view text, Handler& handler, TextEnd end = TextEnd::Unknown) {
  static_assert((Flags & rapidjson::kParseNumbersAsStringsFlag) != 0, "numbers must reach the handler as text");
  rapidjson::Reader reader;
  WideNumbers wide = WideNumbers::Find(text, (Flags & rapidjson::kParseCommentsFlag) != 0);
  rapidjson::ParseResult result;
  std::size_t read = 0;
  if (wide.Empty() && end == TextEnd::Padded) {
    // Stops at the first NUL byte: the one after the text, or one inside it, which the check below
    // then reports as it does for the other streams.
    rapidjson::StringStream stream(text.data());
    result = reader.Parse<Flags>(stream, handler);
    read = stream.Tell();
  } else if (wide.Empty()) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    result = reader.Parse<Flags>(stream, handler);
    read = stream.Tell();
  } else {
    std::string_view masked = wide.MaskedText();
    rapidjson::MemoryStream stream(masked.data(), masked.size());
    WideNumberRestorer<Handler> restorer(handler, wide);
    result = reader.Parse<Flags>(stream, restorer);
    read = stream.Tell();
  }
  // RapidJSON's stream ends at a NUL byte, so anything after one would pass unread.
  if (result && read != text.size()) result.Set(rapidjson::kParseErrorDocumentRootNotSingular, read);
  return result;
}

}  // namespace vellmar
