/*
 * Builds a stack of parsed JSON objects and answers typed lookups on it. Text enters through
 * TryAddBelow, directly or after AddFileBelow has read and decoded a file, and joins at the
 * bottom, so the order of the add calls decides which source wins. The typed readers go through
 * First, which picks one value before its kind is looked at, whereas Section and
 * StringsOfEveryLayer visit each layer.
 */
#include "config/json_layers.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_text.h"
#include "base/text.h"
#include "base/text_encoding.h"

namespace vellmar {

namespace {

bool Refuse(std::string* problem, std::string reason) {
  if (problem) *problem = std::move(reason);
  return false;
}

}  // namespace

bool JsonLayers::AddBelow(std::string_view text) { return !TryAddBelow(text); }

std::optional<std::string> JsonLayers::TryAddBelow(std::string_view text) {
  if (Trim(text).empty()) return "arquivo vazio";
  JsonValue root;
  try {
    root = JsonReader::Parse(text, JsonDialect::Config);
  } catch (const Error& error) {
    return error.what();
  }
  if (!root.IsObject()) return "a raiz não é um objeto JSON";
  // The push comes after every check, so a refused text leaves the stack as it was and m_layers
  // holds only objects.
  m_layers.push_back(std::move(root));
  return std::nullopt;
}

bool JsonLayers::AddFileBelow(const std::filesystem::path& path, std::string* problem) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  // A missing file leaves `problem` untouched, which is how LauncherConfig::Load tells it from one
  // that was refused.
  if (!std::filesystem::exists(status)) return false;
  if (!std::filesystem::is_regular_file(status)) return Refuse(problem, "não é um arquivo");
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return Refuse(problem, "não pôde ser lido");
  std::optional<std::string> text = DecodeMarkedText(*bytes);
  if (!text) return Refuse(problem, "UTF-16 malformado");
  std::optional<std::string> refused = TryAddBelow(*text);
  return refused ? Refuse(problem, std::move(*refused)) : true;
}

JsonLayers JsonLayers::Section(std::string_view name) const {
  JsonLayers section;
  for (const auto& layer : m_layers) {
    const JsonValue* value = Find(layer, name);
    // Sections merge key by key: with {"channel": "a"} above {"channel": "b", "storeUrl": "u"},
    // lookups give "a" and "u". A layer whose value is not an object is skipped and hides nothing.
    if (value && value->IsObject()) section.m_layers.push_back(*value);
  }
  return section;
}

const JsonValue* JsonLayers::Find(const JsonValue& layer, std::string_view name) { return layer.FindIgnoreCase(name); }

const JsonValue* JsonLayers::First(std::string_view name) const {
  for (const auto& layer : m_layers) {
    const JsonValue* value = Find(layer, name);
    // Null lets a lower layer answer, but false, 0 and "" end the search. Do not keep the pointer
    // across an add, which may move the vector's elements.
    if (value && !value->IsNull()) return value;
  }
  return nullptr;
}

std::vector<std::string> JsonLayers::StringsOfEveryLayer(std::string_view name) const {
  std::vector<std::string> strings;
  for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
    const JsonValue* value = Find(*layer, name);
    if (!value || !value->IsArray()) continue;
    for (const JsonValue& item : value->Items()) {
      std::string text(item.IsString() ? Trim(item.Text()) : std::string_view());
      // With ["a", "b"] at the bottom and [" b ", "c"] on top the result is a, b, c: a repeated
      // text keeps its first place.
      if (!text.empty() && std::find(strings.begin(), strings.end(), text) == strings.end()) strings.push_back(text);
    }
  }
  return strings;
}

std::string JsonLayers::String(std::string_view name, std::string_view fallback) const {
  const JsonValue* value = First(name);
  if (value && (value->IsString() || value->IsNumber())) return value->Text();
  return std::string(fallback);
}

std::int32_t JsonLayers::Int(std::string_view name, std::int32_t fallback) const {
  const JsonValue* value = First(name);
  if (!value) return fallback;
  if (value->IsNumber()) return value->ToInt32().value_or(fallback);
  if (value->IsString()) return ParseInt32(value->Text()).value_or(fallback);
  return fallback;
}

double JsonLayers::Double(std::string_view name, double fallback) const {
  const JsonValue* value = First(name);
  if (!value) return fallback;
  return value->ToDouble().value_or(fallback);
}

bool JsonLayers::Bool(std::string_view name, bool fallback) const {
  const JsonValue* value = First(name);
  return value && value->IsBool() ? value->AsBool() : fallback;
}

}  // namespace vellmar
