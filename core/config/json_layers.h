#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vellmar {

/// An ordered stack of JSON objects read in the configuration dialect; a key is looked up from
/// the top layer (index 0) down, ignoring letter case. A key present with the wrong kind in an
/// upper layer hides the lower layers: the typed readers then return their fallback.
class JsonLayers {
 public:
  /// Parses `text` and appends its root as the new bottom layer when it is an object. Empty or
  /// white-space text, invalid JSON and other roots give false and leave the stack unchanged.
  bool AddBelow(std::string_view text);
  /// AddBelow of the whole file, read as UTF-8 or, after a byte-order mark, as UTF-16; false when
  /// it is missing or cannot be read. When the file exists but gives no layer, `problem` (if
  /// given) receives the reason, in Portuguese like the log.
  bool AddFileBelow(const std::filesystem::path& path, std::string* problem = nullptr);

  /// The object values of key `name` of every layer, in the same order.
  JsonLayers Section(std::string_view name) const;

  /// The value of `name` in one layer (the first occurrence, ignoring case), or null.
  static const JsonValue* Find(const JsonValue& layer, std::string_view name);
  /// The value of `name` from the topmost layer where it is present and not null, or null.
  const JsonValue* First(std::string_view name) const;

  /// A string's text, or a number's text exactly as written; else `fallback`.
  std::string String(std::string_view name, std::string_view fallback) const;
  /// An integral number in range, or a string spelling one; else `fallback`.
  std::int32_t Int(std::string_view name, std::int32_t fallback) const;
  /// A number's value; else `fallback` (numeric strings included).
  double Double(std::string_view name, double fallback) const;
  /// true or false; else `fallback`.
  bool Bool(std::string_view name, bool fallback) const;
  /// The trimmed, non-empty strings of the arrays under `name` in every layer, bottom layer first,
  /// each text once: an upper layer adds to the lower ones and can never remove from them.
  std::vector<std::string> StringsOfEveryLayer(std::string_view name) const;

  std::size_t Count() const { return m_layers.size(); }

 private:
  /// AddBelow that tells why `text` gives no layer; none when it was added.
  std::optional<std::string> TryAddBelow(std::string_view text);

  std::vector<JsonValue> m_layers;
};

}  // namespace vellmar
