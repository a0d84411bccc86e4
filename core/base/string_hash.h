#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellmar {

/// Hash of strings that also takes views, so that lookups in a map keyed by std::string need no
/// copy of the key.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

/// A map keyed by strings that can be looked up with a std::string_view.
template <typename Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace vellmar
