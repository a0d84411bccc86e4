#include "content/install_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "content/asset_manifest.h"
#include "platform/file_system_flush.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const InstallState& state) {
  out << "InstallState { Version = " << state.Version.value_or("(none)") << ", Updated = " << state.Updated
      << ", Files = " << state.Files.size() << " }";
  return out;
}

void PrintTo(const InstallState& state, std::ostream* out) { *out << state; }

namespace {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// A text member: missing or null gives `absent`; any other non-string type makes the document bad.
bool ReadText(const JsonValue& root, std::string_view name, std::optional<std::string>& out) {
  const JsonValue* value = root.FindIgnoreCase(name);
  if (!value || value->IsNull()) return true;
  if (!value->IsString()) return false;
  out = value->Text();
  return true;
}

bool ReadFiles(const JsonValue& root, InstallState::FileMap& files) {
  const JsonValue* value = root.FindIgnoreCase("files");
  if (!value || value->IsNull()) return true;
  if (!value->IsObject()) return false;
  files.reserve(value->Members().size());
  for (const auto& member : value->Members()) {
    if (!member.Value.IsString()) return false;
    files.insert_or_assign(member.Name, member.Value.Text());
  }
  return true;
}

std::string TempSuffix() {
  std::random_device random;
  return fmt::format(".zd-tmp-{:08x}", static_cast<std::uint32_t>(random()));
}

std::string StateText(const std::optional<std::string>& version, const InstallState::FileMap& files) {
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  sorted.reserve(files.size());
  for (const auto& file : files) sorted.push_back(&file);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  JsonValue list = JsonValue::Object();
  for (const auto* file : sorted) list.Add(file->first, JsonValue::String(file->second));
  JsonValue root = JsonValue::Object();
  root.Add("version", version ? JsonValue::String(*version) : JsonValue::Null());
  root.Add("updated", JsonValue::String(InstallState::RoundTripUtcNow()));
  root.Add("files", std::move(list));
  return JsonWriter::Compact(root) + "\n";
}

}  // namespace

std::optional<InstallState> InstallState::Read(const std::filesystem::path& dir) {
  std::optional<std::string> text = ReadWholeFile(dir / kFileName);
  if (!text) return std::nullopt;
  std::optional<JsonValue> root = JsonReader::TryParse(*text, JsonDialect::Strict);
  if (!root || !root->IsObject()) return std::nullopt;
  InstallState state;
  std::optional<std::string> updated;
  if (!ReadText(*root, "version", state.Version) || !ReadText(*root, "updated", updated) ||
      !ReadFiles(*root, state.Files)) {
    return std::nullopt;
  }
  state.Updated = updated.value_or("");
  return state;
}

void InstallState::Write(const std::filesystem::path& dir, const std::optional<std::string>& version,
                         const FileMap& files) {
  std::string text = StateText(version, files);
  platform::FlushFileSystem(dir);
  std::filesystem::path target = dir / kFileName;
  AtomicFile::ReplaceWithSuffix(target, text, TempSuffix());
}

void InstallState::RecordVerified(const std::filesystem::path& dir,
                                  std::span<const std::pair<std::string, std::string>> pairs) {
  std::optional<InstallState> stored = Read(dir);
  FileMap files = stored ? std::move(stored->Files) : FileMap{};
  for (const auto& [path, sha256] : pairs) {
    if (!AssetManifest::IsSafePath(path) || !AssetManifest::IsSha256(sha256)) continue;
    files.insert_or_assign(path, sha256);
  }
  Write(dir, std::nullopt, files);
}

std::string InstallState::RoundTripUtcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto days = floor<std::chrono::days>(now);
  year_month_day date(days);
  auto sinceMidnight = now - days;
  hh_mm_ss time(floor<seconds>(sinceMidnight));
  auto ticks =
      duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(sinceMidnight - floor<seconds>(sinceMidnight));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), ticks.count());
}

}  // namespace vellmar
