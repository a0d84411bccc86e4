#include "base/json_sax.h"

#include <cstring>

namespace vellmar {
namespace {

// RapidJSON refuses an integer part that reaches about 1.8e308 and, conservatively here, any
// exponent: replacing a number it would have taken costs nothing but the copy.
constexpr std::size_t kWideIntegerDigits = 300;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t position) {
  while (position < text.size() && IsDigit(text[position])) ++position;
  return position;
}

// The end of the string that opens at `position`; the text's end when it is not closed. A quote
// ends the string unless an odd run of backslashes precedes it; memchr keeps long texts cheap.
std::size_t SkipString(std::string_view text, std::size_t position) {
  for (std::size_t from = position + 1; from < text.size();) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (!found) return text.size();
    std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t backslashes = 0;
    while (quote - backslashes > position + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return text.size();
}

// The end of the comment that opens at `position`, or none when no comment opens there.
std::optional<std::size_t> SkipComment(std::string_view text, std::size_t position) {
  if (position + 1 >= text.size()) return std::nullopt;
  if (text[position + 1] == '/') {
    std::size_t end = text.find('\n', position + 2);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (text[position + 1] == '*') {
    std::size_t end = text.find("*/", position + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  return std::nullopt;
}

struct NumberToken {
  std::size_t End = 0;
  bool Wide = false;
};

// A number in JSON's grammar starting at `position`; none when the text is malformed there.
std::optional<NumberToken> ScanNumber(std::string_view text, std::size_t position) {
  if (text[position] == '-') ++position;
  if (position >= text.size() || !IsDigit(text[position])) return std::nullopt;
  std::size_t integerStart = position;
  position = text[position] == '0' ? position + 1 : SkipDigits(text, position);
  NumberToken token{position, position - integerStart > kWideIntegerDigits};
  if (position < text.size() && text[position] == '.') {
    if (position + 1 >= text.size() || !IsDigit(text[position + 1])) return std::nullopt;
    position = SkipDigits(text, position + 1);
  }
  if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
    ++position;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
    if (position >= text.size() || !IsDigit(text[position])) return std::nullopt;
    position = SkipDigits(text, position);
    token.Wide = true;
  }
  token.End = position;
  return token;
}

}  // namespace

WideNumbers WideNumbers::Find(std::string_view text, bool comments) {
  WideNumbers result;
  std::size_t count = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    char c = text[position];
    if (c == '"') {
      position = SkipString(text, position);
      continue;
    }
    if (c == '/' && comments) {
      if (auto end = SkipComment(text, position)) {
        position = *end;
        continue;
      }
    }
    if (c != '-' && !IsDigit(c)) {
      ++position;
      continue;
    }
    std::optional<NumberToken> token = ScanNumber(text, position);
    if (!token) break;
    if (token->Wide) {
      if (result.m_numbers.empty()) result.m_masked.assign(text);
      result.m_masked.replace(position, token->End - position, token->End - position, ' ');
      result.m_masked[position] = '0';
      result.m_numbers.push_back({count, std::string(text.substr(position, token->End - position))});
    }
    ++count;
    position = token->End;
  }
  return result;
}

const std::string* WideNumbers::Original(std::size_t index) {
  if (m_next >= m_numbers.size() || m_numbers[m_next].Index != index) return nullptr;
  return &m_numbers[m_next++].Text;
}

}  // namespace vellmar
