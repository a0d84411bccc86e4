#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar::store {

/// An HTTP entity tag: an opaque text in double quotes, marked weak by a leading "W/" when equal tags
/// only promise equivalent content rather than identical bytes.
struct EntityTag {
  std::string Opaque;
  bool Weak = false;

  bool operator==(const EntityTag&) const = default;

  /// The header form: "\"x\"", or "W/\"x\"" when weak.
  std::string Text() const;

  /// Weak comparison (enough to answer If-None-Match): the opaque texts are equal, either tag may be weak.
  bool WeakMatch(const EntityTag& other) const { return Opaque == other.Opaque; }
  /// Strong comparison (needed before answering a range under If-Range): equal and neither weak.
  bool StrongMatch(const EntityTag& other) const { return !Weak && !other.Weak && Opaque == other.Opaque; }

  /// The one tag that `text` holds (surrounding white space aside), or none when it holds anything else.
  static std::optional<EntityTag> Parse(std::string_view text);
  /// The tags of a comma-separated list (empty elements skipped), or none when any element is not a tag.
  static std::optional<std::vector<EntityTag>> ParseList(std::string_view text);
};

}  // namespace vellmar::store
