#include "maintenance/housekeeping.h"

#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "base/json.h"

namespace vellmar {

std::optional<std::string> StateMap::Get(const std::string& key) const {
  for (const auto& [name, value] : m_entries) {
    if (name == key) return value;
  }
  return std::nullopt;
}

void StateMap::Set(const std::string& key, std::string value) {
  for (auto& [name, existing] : m_entries) {
    if (name == key) {
      existing = std::move(value);
      return;
    }
  }
  m_entries.emplace_back(key, std::move(value));
}

StateMap Housekeeping::ReadState(const std::filesystem::path& stateFile) {
  StateMap state;
  std::ifstream in(stateFile, std::ios::binary);
  if (!in) return state;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return state;
  auto root = JsonReader::TryParse(text.str(), JsonDialect::Strict);
  if (!root || !root->IsObject()) return state;
  for (const auto& member : root->Members()) {
    if (member.Value.IsString()) state.Set(member.Name, member.Value.Text());
  }
  return state;
}

void Housekeeping::WriteState(const std::filesystem::path& stateFile, const StateMap& state) {
  try {
    JsonValue root = JsonValue::Object();
    for (const auto& [key, value] : state.Entries()) root.Add(key, JsonValue::String(value));
    if (stateFile.has_parent_path()) std::filesystem::create_directories(stateFile.parent_path());
    AtomicFile::ReplaceWithSuffix(stateFile, JsonWriter::Indented(root), ".tmp");
  } catch (const std::exception&) {
    // Best effort by contract: the state on disk stays as it was.
  }
}

}  // namespace vellmar
