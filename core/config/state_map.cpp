/*
 * Loads, edits and saves a small list of string pairs kept as a JSON object. Read feeds the parsed
 * members through Set, so both follow one rule for repeated keys, and Write emits the pairs in
 * list order. Lookups scan from the front, so their cost grows with the number of keys.
 */
#include "config/state_map.h"

#include "base/file_text.h"
#include "base/json.h"
#include "platform/atomic_file.h"

namespace vellmar {

StateMap StateMap::Read(const std::filesystem::path& stateFile) {
  StateMap state;
  std::optional<std::string> text = ReadWholeFile(stateFile);
  if (!text) return state;
  auto root = JsonReader::TryParse(*text, JsonDialect::Strict);
  if (!root || !root->IsObject()) return state;
  for (const auto& member : root->Members()) {
    // Members of other types are skipped, so a Read followed by a Write drops them from the file.
    if (member.Value.IsString()) state.Set(member.Name, member.Value.Text());
  }
  return state;
}

void StateMap::Write(const std::filesystem::path& stateFile) const {
  try {
    JsonValue root = JsonValue::Object();
    for (const auto& [key, value] : m_entries) root.Add(key, JsonValue::String(value));
    if (stateFile.has_parent_path()) std::filesystem::create_directories(stateFile.parent_path());
    AtomicFile::ReplaceWithSuffix(stateFile, JsonWriter::Indented(root), ".tmp");
  } catch (const std::exception&) {
    // Best effort by contract: the state on disk stays as it was.
  }
}

std::optional<std::string> StateMap::Get(const std::string& key) const {
  for (const auto& [name, value] : m_entries) {
    if (name == key) return value;
  }
  return std::nullopt;
}

void StateMap::Set(const std::string& key, std::string value) {
  for (auto& [name, existing] : m_entries) {
    if (name == key) {
      // The entry keeps its place: setting "a" again in the list a, b leaves the order a, b.
      existing = std::move(value);
      return;
    }
  }
  m_entries.emplace_back(key, std::move(value));
}

}  // namespace vellmar
