#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lock_file.h"

namespace vellmar {

/// One key of a Godot configuration section with its value's text exactly as written (trimmed).
struct GodotEntry {
  std::string Key;
  std::string Raw;

  bool operator==(const GodotEntry&) const = default;
};

struct GodotSection {
  std::string Name;
  std::vector<GodotEntry> Entries;

  bool operator==(const GodotSection&) const = default;
};

/// A tolerant reader and writer of the Godot engine's text configuration files. Values stay raw
/// text, so a file passes through unchanged except for the keys that are changed. Names and keys
/// are case-sensitive; sections and entries keep their order.
class GodotCfg {
 public:
  std::vector<GodotSection> Sections;

  bool operator==(const GodotCfg&) const = default;

  /// The parsed file; empty when it is missing or cannot be read. A byte-order mark is skipped.
  static GodotCfg Load(const std::filesystem::path& path);
  /// Reads any text; malformed parts are skipped, never reported.
  static GodotCfg Parse(std::string_view text);
  /// The raw value starting at `position` (quoted strings and bracketed values may span lines);
  /// advances `position` past it and its line feed.
  static std::string ReadValue(std::string_view text, std::size_t& position);

  /// The entries of section `name`; when missing, a new section at the end if `create`, else null.
  static std::vector<GodotEntry>* SectionKeys(GodotCfg& cfg, std::string_view name, bool create);
  /// Replaces the value of `key` in place or appends the entry.
  static void Set(std::vector<GodotEntry>& entries, std::string_view key, std::string raw);
  static std::optional<std::string> Raw(const GodotCfg& cfg, std::string_view section, std::string_view key);
  /// The raw value, unquoted and unescaped (\n, \r, \t; a backslash before any other character keeps
  /// that character) when it is a quoted string; else unchanged.
  static std::optional<std::string> GetString(const GodotCfg& cfg, std::string_view section, std::string_view key);
  /// The raw value as a decimal 32-bit integer; none when missing or not an integer.
  static std::optional<std::int32_t> GetInt(const GodotCfg& cfg, std::string_view section, std::string_view key);
  /// Removes every entry `key` of the section; true when one was removed.
  static bool Erase(GodotCfg& cfg, std::string_view section, std::string_view key);
  /// `text` as a Godot string value: in double quotes, with backslashes and double quotes escaped.
  static std::string Quote(std::string_view text);
  /// The file form: "[name]", an empty line, "key=raw" lines; sections separated by an empty line.
  /// A value that leaves a string or a bracket open (possible only for the last value of a file)
  /// reads back whole only at the end: when its entry is not the last one, the entry is written
  /// with an empty value in its place and once more at the end, under its section's header named
  /// again, so that every configuration Parse gives reads back the same.
  static std::string Serialize(const GodotCfg& cfg);

  /// Loads `path`, applies `change` and replaces the file atomically (through path + ".tmp" + the
  /// process number), serialized against other writers by Lock; when the lock is not had within 2 s,
  /// the update goes on without it. False when the file was not replaced; the old file then stays
  /// whole. A file that exists but cannot be read is not replaced, nor one that Rewrite refuses.
  static bool Update(const std::filesystem::path& path, const std::function<void(GodotCfg&)>& change);
  /// The text Update writes for a file holding `text`: `change` applied to its parse, serialized.
  /// None when the text stops at a section header without "]" (the rewrite would lose what could
  /// not be read) or when the result would not read back as exactly the changed configuration.
  static std::optional<std::string> Rewrite(std::string_view text, const std::function<void(GodotCfg&)>& change);
  /// The cross-process lock of `path` (on path + ".lock"), tried for up to 2 s; none after that.
  static std::optional<platform::LockFile> Lock(const std::filesystem::path& path);

 private:
  /// Parse; `complete` (when given) tells whether the whole text was read.
  static GodotCfg ParseText(std::string_view text, bool* complete);
};

}  // namespace vellmar
