#include "config/json_layers.h"

#include <fstream>
#include <sstream>

#include "base/file_text.h"
#include "base/text.h"

namespace vellmar {

bool JsonLayers::AddBelow(std::string_view text) {
  if (Trim(text).empty()) return false;
  auto root = JsonReader::TryParse(text, JsonDialect::Config);
  if (!root || !root->IsObject()) return false;
  m_layers.push_back(std::move(*root));
  return true;
}

bool JsonLayers::AddFileBelow(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::optional<std::string> text = ReadWholeFile(path);
  return text && AddBelow(*text);
}

JsonLayers JsonLayers::Section(std::string_view name) const {
  JsonLayers section;
  for (const auto& layer : m_layers) {
    const JsonValue* value = Find(layer, name);
    if (value && value->IsObject()) section.m_layers.push_back(*value);
  }
  return section;
}

const JsonValue* JsonLayers::Find(const JsonValue& layer, std::string_view name) { return layer.FindIgnoreCase(name); }

const JsonValue* JsonLayers::First(std::string_view name) const {
  for (const auto& layer : m_layers) {
    const JsonValue* value = Find(layer, name);
    if (value && !value->IsNull()) return value;
  }
  return nullptr;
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
