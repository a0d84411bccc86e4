#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellmar {

/// The launcher's flat key/value state ("state.json"): string values, keys compared exactly, kept in
/// the order in which they were first added.
class StateMap {
 public:
  /// The state file's string members (a later duplicate wins); empty when the file is missing,
  /// unreadable, malformed or not an object. Never fails.
  static StateMap Read(const std::filesystem::path& stateFile);
  /// Writes the state as an indented object (CR LF line ends) through stateFile + ".tmp".
  /// Failures are ignored: the file on disk stays as it was.
  void Write(const std::filesystem::path& stateFile) const;

  std::optional<std::string> Get(const std::string& key) const;
  /// Replaces the value of an existing key in place, or appends a new key.
  void Set(const std::string& key, std::string value);
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_entries; }
  bool Empty() const { return m_entries.empty(); }

  bool operator==(const StateMap&) const = default;

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

}  // namespace vellmar
