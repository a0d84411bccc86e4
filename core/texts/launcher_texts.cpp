/*
 * Loads a language's texts from its embedded JSON resource and serves them as one immutable set.
 * On a cache miss, For runs ReadFile and then FromJson, which uses Parse and lays the values out
 * in Keys order, so a key's compile-time index reaches its text directly. The other members pick
 * or combine those texts, and FormatText fills in their placeholders. The cache is the mutable
 * state that threads share, guarded by its own mutex.
 */
#include "texts/launcher_texts.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/embedded_resource.h"
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"

namespace vellmar {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct TextCache {
  std::mutex Lock;
  // Sets are added but never replaced or erased, which keeps the references handed out by For
  // valid.
  std::map<std::string, std::unique_ptr<const LauncherTexts>, std::less<>> Sets;
};

TextCache& Cache() {
  static TextCache cache;
  return cache;
}

/// The argument number of a "{n}" placeholder (one digit) starting at `at`, or none.
std::optional<std::size_t> PlaceholderAt(std::string_view pattern, std::size_t at) {
  // The length test comes first so that the two reads ahead stay inside the pattern.
  if (at + 2 >= pattern.size() || pattern[at] != '{' || pattern[at + 2] != '}') return std::nullopt;
  char digit = pattern[at + 1];
  if (digit < '0' || digit > '9') return std::nullopt;
  return static_cast<std::size_t>(digit - '0');
}

}  // namespace

bool LauncherTexts::IsCode(std::string_view code) { return std::ranges::find(Codes, code) != Codes.end(); }

const LauncherTexts& LauncherTexts::For(std::optional<std::string_view> code) {
  std::string normalized = ToLowerAscii(Trim(code.value_or("")));
  // Falling back before the lookup lets " ENG " share the entry of "eng", and unknown codes that
  // of "por".
  if (!IsCode(normalized)) normalized = DefaultCode;
  TextCache& cache = Cache();
  // Held through loading too, so simultaneous first calls cannot parse the same language twice.
  std::lock_guard lock(cache.Lock);
  auto found = cache.Sets.find(normalized);
  if (found != cache.Sets.end()) return *found->second;
  // An exception here leaves the map untouched, so the next call tries again.
  auto texts = std::make_unique<const LauncherTexts>(FromJson(ReadFile(normalized)));
  return *cache.Sets.emplace(normalized, std::move(texts)).first->second;
}

std::string LauncherTexts::ResourceOf(std::string_view code) {
  return "Vellmar.Launcher.Lang." + std::string(code) + ".json";
}

std::string LauncherTexts::ReadFile(std::string_view code) {
  std::string name = ResourceOf(code);
  std::optional<std::string_view> data = EmbeddedResource::Find(name);
  if (!data) throw Error(ErrorKind::NotFound, "recurso não encontrado: " + name);
  std::string_view text = *data;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return std::string(text);
}

std::map<std::string, std::string> LauncherTexts::Parse(std::string_view json) {
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  if (!root.IsObject()) throw Error(ErrorKind::Format, "launcher lang: a raiz não é um objeto JSON");
  std::map<std::string, std::string> texts;
  for (const JsonMember& member : root.Members()) {
    // A required key whose value is not a string is dropped here and then reported by FromJson as
    // missing.
    if (member.Value.IsString()) texts.insert_or_assign(member.Name, member.Value.Text());
  }
  return texts;
}

LauncherTexts LauncherTexts::FromJson(std::string_view json) {
  std::map<std::string, std::string> texts = Parse(json);
  std::array<std::string, Keys.size()> values;
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    auto found = texts.find(std::string(Keys[i]));
    if (found == texts.end()) throw Error(ErrorKind::NotFound, "launcher lang: " + std::string(Keys[i]));
    values[i] = std::move(found->second);
  }
  return LauncherTexts(std::move(values));
}

const std::string& LauncherTexts::NewsTag(const LauncherTexts& texts, std::int32_t typeId) {
  switch (typeId) {
    case 2: return texts.NewsTagEvent();
    case 3: return texts.NewsTagMaintenance();
    default: return texts.NewsTagNotice();
  }
}

std::string LauncherTexts::FileRefused(FileRefusal refusal) const {
  switch (refusal) {
    case FileRefusal::None: return "";
    case FileRefusal::NameNotAllowed: return Text("file.nameNotAllowed");
    case FileRefusal::InUse: return Text("file.inUse");
    case FileRefusal::ReadOnly: return Text("file.readOnly");
    case FileRefusal::NoPermission: return Text("file.noPermission");
  }
  return "";
}

std::string LauncherTexts::ContentFailure(std::int32_t failedFiles, FileRefusal refusal,
                                          std::string_view message) const {
  // With 3 failed files and InUse, the result is the failure count text followed by the in-use
  // text in brackets.
  if (refusal == FileRefusal::None) return failedFiles > 0 ? AssetsFailures(failedFiles) : std::string(message);
  if (failedFiles == 0) return FileRefused(refusal);
  return AssetsFailures(failedFiles) + " (" + FileRefused(refusal) + ")";
}

std::string LauncherTexts::Duration(std::int64_t seconds) const {
  // Negative spans count as zero. For example, 125 gives 2 minutes 5 seconds, and 3725 gives 1
  // hour 2 minutes, dropping the last 5 seconds.
  seconds = std::max<std::int64_t>(0, seconds);
  if (seconds < 60) return Format("time.seconds", {Decimal(seconds)});
  if (seconds < 3600) return Format("time.minutes", {Decimal(seconds / 60), Decimal(seconds % 60)});
  return Format("time.hours", {Decimal(seconds / 3600), Decimal(seconds % 3600 / 60)});
}

// Works in a single pass and never rescans inserted text, so an argument that itself contains
// "{0}" appears literally. "{0}/{1}" with "3" and "7" gives "3/7".
std::string LauncherTexts::FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size();) {
    std::optional<std::size_t> index = PlaceholderAt(pattern, i);
    if (index && *index < args.size()) {
      out.append(args.begin()[*index]);
      i += 3;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace vellmar
