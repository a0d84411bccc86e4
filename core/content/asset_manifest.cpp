#include "content/asset_manifest.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const ManifestEntry& entry) {
  return out << "ManifestEntry { Size = " << entry.Size << ", Sha256 = " << entry.Sha256 << " }";
}

void PrintTo(const ManifestEntry& entry, std::ostream* out) { *out << entry; }

namespace {

constexpr std::size_t kMaxPathUnits = 1024;
constexpr std::size_t kMaxVersionLength = 128;

[[noreturn]] void Fail(const std::string& message) { throw Error(ErrorKind::Format, message); }

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Decodes the UTF-8 sequence at `pos` and advances past it; none for a malformed, overlong or
// surrogate sequence (the position is then left unchanged).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || pos + length > text.size()) return std::nullopt;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  pos += length;
  return value;
}

bool IsDotSegment(std::string_view segment) { return segment == "." || segment == ".."; }

bool HasSafeSegments(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.empty() || IsDotSegment(segment)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The first UTF-16 code unit of a code point, then the second (zero for the basic plane).
std::array<char32_t, 2> Utf16Units(char32_t cp) {
  if (cp < 0x10000) return {cp, 0};
  return {0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF)};
}

const std::unordered_set<std::string>& TextureExceptions() {
  static const std::unordered_set<std::string> exceptions = {
      "effects/textures/flare.jpg", "effects/textures/flarered.jpg", "effects/textures/shiny01.jpg",
      "effects/textures/shiny02.jpg", "effects/textures/flare01.jpg"};
  return exceptions;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The manifest itself when nothing was dropped (same file table), else a new one.
AssetManifest KeepUnless(const AssetManifest& manifest, const std::function<bool(const std::string&)>& drop) {
  AssetManifest::FileMap kept;
  bool dropped = false;
  for (const auto& [path, entry] : manifest.Files()) {
    if (drop(path)) {
      dropped = true;
    } else {
      kept.emplace(path, entry);
    }
  }
  if (!dropped) return manifest;
  return AssetManifest(manifest.Version(), manifest.Created(), std::move(kept));
}

ManifestEntry ReadEntry(const std::string& path, const JsonValue& value) {
  std::string bad = "manifest: entrada ruim em " + path;
  if (!value.IsObject()) Fail(bad);
  const JsonValue* sha = value.Find("sha256");
  if (sha && !sha->IsString() && !sha->IsNull()) {
    Fail("JSON: tipo errado em \"sha256\" de " + path + " (esperado texto)");
  }
  const JsonValue* size = value.Find("size");
  std::optional<std::int64_t> length = size ? size->ToInt64() : std::nullopt;
  if (!length || *length < 0) Fail(bad);
  if (!sha || !sha->IsString() || !AssetManifest::IsSha256(sha->Text())) Fail(bad);
  return {*length, sha->Text()};
}

}  // namespace

AssetManifest::AssetManifest(std::string version, std::string created, FileMap files) {
  AssertVersion(version);
  auto data = std::make_shared<Data>();
  for (const auto& [path, entry] : files) data->TotalBytes += entry.Size;
  data->Version = std::move(version);
  data->Created = std::move(created);
  data->Files = std::move(files);
  m_data = std::move(data);
}

AssetManifest AssetManifest::Parse(std::string_view json) {
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  if (!root.IsObject()) Fail("manifest: não é um objeto");
  const JsonValue* version = root.Find("version");
  if (!version || !version->IsString()) Fail("manifest: sem version");
  const JsonValue* created = root.Find("created");
  if (!created || !created->IsString()) Fail("manifest: sem created");
  const JsonValue* files = root.Find("files");
  if (!files || !files->IsObject()) Fail("manifest: sem files");
  FileMap entries;
  entries.reserve(files->Members().size());
  for (const auto& member : files->Members()) {
    if (!IsSafePath(member.Name)) Fail("manifest: caminho inseguro \"" + member.Name + "\"");
    entries.insert_or_assign(member.Name, ReadEntry(member.Name, member.Value));
  }
  return AssetManifest(version->Text(), created->Text(), std::move(entries));
}

bool AssetManifest::IsVersion(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionLength || !IsAsciiAlnum(text.front())) return false;
  for (char c : text) {
    if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

const std::string& AssetManifest::AssertVersion(const std::string& text) {
  if (!IsVersion(text)) {
    Fail("versão inválida \"" + text + "\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)");
  }
  return text;
}

bool AssetManifest::IsSha256(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool AssetManifest::IsSafePath(std::string_view path) {
  if (path.empty() || path.size() > 4 * kMaxPathUnits) return false;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < path.size();) {
    std::optional<char32_t> cp = DecodeUtf8(path, pos);
    if (!cp || *cp < 0x20 || *cp == ':' || *cp == '\\') return false;
    units += *cp >= 0x10000 ? 2 : 1;
  }
  return units <= kMaxPathUnits && HasSafeSegments(path);
}

std::string AssetManifest::FlatKey(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string key;
  key.reserve(path.size() + path.size() / 2);
  for (char c : path) {
    if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      key += c;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    key += '%';
    key += kHex[byte >> 4];
    key += kHex[byte & 0x0F];
  }
  return key;
}

int AssetManifest::ComparePaths(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  // UTF-8 byte order is code point order; UTF-16 order differs only where a supplementary
  // character (surrogates D800-DFFF) meets one of E000-FFFF, so compare the code units there.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  std::size_t posA = i, posB = i;
  std::optional<char32_t> cpA = DecodeUtf8(a, posA);
  std::optional<char32_t> cpB = DecodeUtf8(b, posB);
  if (cpA && cpB) {
    auto unitsA = Utf16Units(*cpA);
    auto unitsB = Utf16Units(*cpB);
    return unitsA < unitsB ? -1 : unitsA > unitsB ? 1 : 0;
  }
  std::size_t j = i;
  while (a[j] == b[j]) ++j;
  return static_cast<unsigned char>(a[j]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
}

std::optional<std::string> AssetManifest::OggOfAudioWav(std::string_view path) {
  if (path.size() < 6 || !path.starts_with("audio/")) return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < slash) return std::string(path) + ".ogg";
  if (EqualsIgnoreCase(path.substr(dot), ".wav")) return std::string(path.substr(0, dot)) + ".ogg";
  return std::nullopt;
}

AssetManifest AssetManifest::WithoutShadowedWav(const AssetManifest& manifest) {
  const FileMap& files = manifest.Files();
  return KeepUnless(manifest, [&](const std::string& path) {
    std::optional<std::string> ogg = OggOfAudioWav(path);
    return ogg && files.contains(*ogg);
  });
}

std::optional<std::string> AssetManifest::KtxOfTexture(std::string_view path) {
  if (StartsWithIgnoreCase(path, "ui/")) return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string_view extension = path.substr(dot);
  if (!EqualsIgnoreCase(extension, ".jpg") && !EqualsIgnoreCase(extension, ".jpeg") &&
      !EqualsIgnoreCase(extension, ".png")) {
    return std::nullopt;
  }
  return std::string(path.substr(0, dot)) + ".ktx2";
}

AssetManifest AssetManifest::WithoutShadowedTextures(const AssetManifest& manifest) {
  const FileMap& files = manifest.Files();
  std::unordered_map<std::string, int> claims;
  for (const auto& [path, entry] : files) {
    if (std::optional<std::string> ktx = KtxOfTexture(path)) ++claims[ToLowerAscii(*ktx)];
  }
  return KeepUnless(manifest, [&](const std::string& path) {
    std::optional<std::string> ktx = KtxOfTexture(path);
    return ktx && files.contains(*ktx) && claims[ToLowerAscii(*ktx)] <= 1 &&
           !TextureExceptions().contains(ToLowerAscii(path));
  });
}

}  // namespace vellmar
