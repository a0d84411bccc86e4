#include "games/godot_cfg.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/error.h"
#include "base/file_text.h"
#include "base/text.h"
#include "platform/file_io.h"
#include "platform/file_reads.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/system_info.h"

namespace vellmar {
namespace {

constexpr auto kLockWait = std::chrono::milliseconds(2000);
constexpr auto kRetryPause = std::chrono::milliseconds(10);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Every white space that trimming a key removes is skipped before a line is classified, so that a
// key never starts with what would make it a section or comment line when written back.
bool IsLeadingSpace(char c) { return c != '\n' && IsSpace(c); }

std::size_t EndOfLine(std::string_view text, std::size_t from) {
  std::size_t end = text.find('\n', from);
  return end == std::string_view::npos ? text.size() : end;
}

GodotSection& SectionNamed(GodotCfg& cfg, std::string_view name) {
  for (auto& section : cfg.Sections) {
    if (section.Name == name) return section;
  }
  return cfg.Sections.emplace_back(GodotSection{std::string(name), {}});
}

const GodotSection* FindSection(const GodotCfg& cfg, std::string_view name) {
  for (const auto& section : cfg.Sections) {
    if (section.Name == name) return &section;
  }
  return nullptr;
}

enum class FileRead { Missing, Failed, Done };

// The file's text without a byte-order mark; tells a missing file from one that cannot be read.
FileRead ReadText(const std::filesystem::path& path, std::string& text) {
  std::error_code error;
  std::filesystem::file_type type = platform::TypeOf(path, error);
  if (type == std::filesystem::file_type::not_found) return FileRead::Missing;
  if (error || type != std::filesystem::file_type::regular) return FileRead::Failed;
  std::optional<std::string> content = platform::ReadWholeFile(path);
  if (!content) return FileRead::Failed;
  text = std::move(*content);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return FileRead::Done;
}

// False when `raw` followed by a line feed and another line reads back as itself, ending at that line
// feed; true for a value that leaves a string or a bracket open (and for one with a line break of its
// own).
bool IsLeftOpen(std::string_view raw) {
  std::string probe = std::string(raw) + "\nk=1";
  std::size_t position = 0;
  GodotCfg::ReadValue(probe, position);
  return position != raw.size() + 1;
}

bool IsIoFailure(const std::exception& error) {
  ErrorKind kind = KindOf(error);
  return kind == ErrorKind::Io || kind == ErrorKind::LocalDisk || kind == ErrorKind::AccessDenied;
}

// The platform's replace itself waits out another program that holds the file for a moment (Windows);
// a loop of waits around it would multiply that wait.
bool Move(const std::filesystem::path& from, const std::filesystem::path& to) {
  try {
    platform::ReplaceByRename(from, to);
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

}  // namespace

GodotCfg GodotCfg::Load(const std::filesystem::path& path) {
  std::string text;
  if (ReadText(path, text) != FileRead::Done) return {};
  return Parse(text);
}

GodotCfg GodotCfg::Parse(std::string_view text) { return ParseText(text, nullptr); }

GodotCfg GodotCfg::ParseText(std::string_view text, bool* complete) {
  GodotCfg cfg;
  GodotSection* current = nullptr;
  std::size_t position = 0;
  if (complete) *complete = true;
  while (position < text.size()) {
    while (position < text.size() && IsLeadingSpace(text[position])) ++position;
    if (position >= text.size()) break;
    char first = text[position];
    if (first == '\n') {
      ++position;
      continue;
    }
    if (first == '#' || first == ';') {
      position = EndOfLine(text, position) + 1;
      continue;
    }
    if (first == '[') {
      std::size_t close = text.find(']', position + 1);
      if (close == std::string_view::npos) {
        if (complete) *complete = false;
        break;
      }
      current = &SectionNamed(cfg, text.substr(position + 1, close - position - 1));
      position = EndOfLine(text, close) + 1;
      continue;
    }
    std::size_t lineEnd = EndOfLine(text, position);
    std::size_t equals = text.find('=', position);
    if (equals == std::string_view::npos || equals > lineEnd) {
      position = lineEnd + 1;
      continue;
    }
    std::string key(Trim(text.substr(position, equals - position)));
    position = equals + 1;
    std::string raw = ReadValue(text, position);
    if (current) Set(current->Entries, key, std::move(raw));
  }
  return cfg;
}

std::string GodotCfg::ReadValue(std::string_view text, std::size_t& position) {
  const std::size_t start = position;
  std::size_t end = text.size();
  int depth = 0;
  while (position < text.size()) {
    char c = text[position];
    if (c == '"') {
      for (++position; position < text.size() && text[position] != '"'; ++position) {
        if (text[position] == '\\') ++position;
      }
      position = std::min(position + 1, text.size());
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (c == '\n' && depth == 0) {
      end = position++;
      break;
    }
    ++position;
  }
  std::string_view value = text.substr(start, std::min(end, text.size()) - start);
  while (!value.empty() && (IsBlank(value.back()))) value.remove_suffix(1);
  return std::string(Trim(value));
}

std::vector<GodotEntry>* GodotCfg::SectionKeys(GodotCfg& cfg, std::string_view name, bool create) {
  for (auto& section : cfg.Sections) {
    if (section.Name == name) return &section.Entries;
  }
  if (!create) return nullptr;
  return &cfg.Sections.emplace_back(GodotSection{std::string(name), {}}).Entries;
}

void GodotCfg::Set(std::vector<GodotEntry>& entries, std::string_view key, std::string raw) {
  for (auto& entry : entries) {
    if (entry.Key == key) {
      entry.Raw = std::move(raw);
      return;
    }
  }
  entries.push_back({std::string(key), std::move(raw)});
}

std::optional<std::string> GodotCfg::Raw(const GodotCfg& cfg, std::string_view section, std::string_view key) {
  const GodotSection* found = FindSection(cfg, section);
  if (!found) return std::nullopt;
  for (const auto& entry : found->Entries) {
    if (entry.Key == key) return entry.Raw;
  }
  return std::nullopt;
}

std::optional<std::string> GodotCfg::GetString(const GodotCfg& cfg, std::string_view section, std::string_view key) {
  auto raw = Raw(cfg, section, key);
  if (!raw || raw->size() < 2 || raw->front() != '"' || raw->back() != '"') return raw;
  std::string_view inner = std::string_view(*raw).substr(1, raw->size() - 2);
  std::string result;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      result += inner[i];
      continue;
    }
    char next = inner[++i];
    result += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return result;
}

std::optional<std::int32_t> GodotCfg::GetInt(const GodotCfg& cfg, std::string_view section, std::string_view key) {
  auto raw = Raw(cfg, section, key);
  if (!raw) return std::nullopt;
  return ParseInt32(*raw);
}

bool GodotCfg::Erase(GodotCfg& cfg, std::string_view section, std::string_view key) {
  std::vector<GodotEntry>* entries = SectionKeys(cfg, section, false);
  if (!entries) return false;
  return std::erase_if(*entries, [&](const GodotEntry& entry) { return entry.Key == key; }) > 0;
}

std::string GodotCfg::Quote(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

std::string GodotCfg::Serialize(const GodotCfg& cfg) {
  std::string result;
  std::vector<std::pair<const GodotSection*, const GodotEntry*>> deferred;
  for (std::size_t i = 0; i < cfg.Sections.size(); ++i) {
    const GodotSection& section = cfg.Sections[i];
    if (i > 0) result += '\n';
    result += "[" + section.Name + "]\n\n";
    for (const auto& entry : section.Entries) {
      bool last = i + 1 == cfg.Sections.size() && &entry == &section.Entries.back();
      if (last || !IsLeftOpen(entry.Raw)) {
        result += entry.Key + "=" + entry.Raw + "\n";
        continue;
      }
      // A value left open would swallow every line after it, so it can only stand at the end of the
      // file. An empty value keeps the key's place; the key named again at the end (under its
      // section's header named again) gives it its value, as reading keeps the first place and the
      // last value.
      result += entry.Key + "=\n";
      deferred.emplace_back(&section, &entry);
    }
  }
  const GodotSection* current = cfg.Sections.empty() ? nullptr : &cfg.Sections.back();
  for (const auto& [section, entry] : deferred) {
    if (section != current) result += "\n[" + section->Name + "]\n\n";
    current = section;
    result += entry->Key + "=" + entry->Raw + "\n";
  }
  return result;
}

std::optional<std::string> GodotCfg::Rewrite(std::string_view text, const std::function<void(GodotCfg&)>& change) {
  bool complete = true;
  GodotCfg cfg = ParseText(text, &complete);
  if (!complete) return std::nullopt;
  change(cfg);
  // Some values read back differently once other lines follow them (a string or bracket left
  // open at the end of the file swallows what is written after it).
  std::string serialized = Serialize(cfg);
  if (Parse(serialized) != cfg) return std::nullopt;
  return serialized;
}

std::optional<platform::LockFile> GodotCfg::Lock(const std::filesystem::path& path) {
  std::filesystem::path lockPath = path;
  lockPath += ".lock";
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (auto lock = platform::LockFile::TryAcquire(lockPath)) return lock;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool GodotCfg::Update(const std::filesystem::path& path, const std::function<void(GodotCfg&)>& change) {
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(platform::ProcessId());
  try {
    if (path.has_parent_path()) platform::CreateDirectories(path.parent_path());
    // A holder that keeps the lock longer than the wait (hung, or another program that never lets
    // go) must not keep the player's choice from being saved; the atomic replace still keeps the
    // file whole.
    std::optional<platform::LockFile> lock = Lock(path);
    // A file that cannot be read whole is left alone: writing would drop what was not read.
    std::string text;
    if (ReadText(path, text) == FileRead::Failed) return false;
    std::optional<std::string> rewritten = Rewrite(text, change);
    if (!rewritten) return false;
    platform::WriteFileDurably(temp, *rewritten);
    if (Move(temp, path)) return true;
  } catch (const std::exception& error) {
    if (!IsIoFailure(error)) throw;
  }
  std::error_code ignored;
  platform::Remove(temp, ignored);
  return false;
}

}  // namespace vellmar
