#include "serving/entity_tag.h"

#include "base/text.h"

namespace vellmar::store {
namespace {

/// A character that may stand between the quotes: any visible ASCII but the quote, or any byte above ASCII.
bool IsTagCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte == 0x21 || (byte >= 0x23 && byte != 0x7F);
}

}  // namespace

std::string EntityTag::Text() const { return (Weak ? "W/\"" : "\"") + Opaque + "\""; }

std::optional<EntityTag> EntityTag::Parse(std::string_view text) {
  text = Trim(text);
  EntityTag tag;
  if (text.starts_with("W/")) {
    tag.Weak = true;
    text.remove_prefix(2);
  }
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  for (char c : text) {
    if (!IsTagCharacter(c)) return std::nullopt;
  }
  tag.Opaque = std::string(text);
  return tag;
}

std::optional<std::vector<EntityTag>> EntityTag::ParseList(std::string_view text) {
  std::vector<EntityTag> tags;
  std::size_t position = 0;
  while (position < text.size()) {
    char c = text[position];
    if (c == ',' || IsSpace(c)) {
      ++position;
      continue;
    }
    // A comma may stand inside a tag's quotes, so an element ends at the quote that closes it.
    std::size_t open = text.find('"', position);
    std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::optional<EntityTag> tag = Parse(text.substr(position, close + 1 - position));
    if (!tag) return std::nullopt;
    tags.push_back(std::move(*tag));
    position = close + 1;
    while (position < text.size() && IsSpace(text[position])) ++position;
    if (position < text.size() && text[position] != ',') return std::nullopt;
  }
  return tags;
}

}  // namespace vellmar::store
