/*
 * Holds a validated, immutable file table with its total size, and the rules for versions, hashes
 * and paths that the table's users depend on. Construction checks the version and fills a shared
 * block that is not changed afterwards, which is why copies can share it. The two filters work by
 * deriving the name of a preferred counterpart from a path, looking it up in the same manifest,
 * and letting KeepUnless build a reduced manifest when something has to go. The text checks need
 * no manifest and are static.
 */
#include "content/asset_manifest.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "content/manifest_parser.h"

namespace vellmar {

namespace {

constexpr std::size_t kMaxPathUnits = 1024;
constexpr std::size_t kMaxVersionLength = 128;

[[noreturn]] void Fail(const std::string& message) { throw Error(ErrorKind::Format, message); }

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsSafeSegment(std::string_view segment) { return !segment.empty() && segment != "." && segment != ".."; }

// The first UTF-16 code unit of a code point, then the second (zero for the basic plane).
std::array<char32_t, 2> Utf16Units(char32_t cp) {
  // The zero marks a missing second unit. Above the basic plane the offset is split into ten high
  // and ten low bits: U+1F600 has offset F600, which gives D83D and DE00.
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
AssetManifest KeepUnless(const AssetManifest& manifest, const std::function<bool(std::string_view)>& drop) {
  const ManifestTable& files = manifest.Files();
  // Searching for the first dropped file before building anything lets an unchanged manifest be
  // returned as a cheap copy.
  auto first = std::find_if(files.begin(), files.end(), [&](const ManifestFile& file) { return drop(file.Path); });
  if (first == files.end()) return manifest;
  ManifestTable::Builder kept;
  kept.Reserve(files.size(), 0);
  for (auto it = files.begin(); it != files.end(); ++it) {
    ManifestFile file = *it;
    // Files before `first` have already passed the search and `first` itself failed it, so `drop`
    // is asked once per path.
    if (it < first || (it > first && !drop(file.Path))) kept.Add(file.Path, file.Entry);
  }
  // This constructor sums the sizes again, as the old total no longer fits the reduced table.
  return AssetManifest(manifest.Version(), manifest.Created(), std::move(kept).Build());
}

}  // namespace

AssetManifest::AssetManifest(std::string version, std::string created, ManifestTable files)
    : AssetManifest(std::move(version), std::move(created), std::move(files), -1) {}

// A negative `totalBytes` means the sum is not known yet and is computed here; a caller that
// passes zero or more is taken at its word. The block is filled while still writable and becomes
// const when it is stored in `m_data`.
AssetManifest::AssetManifest(std::string version, std::string created, ManifestTable files, std::int64_t totalBytes) {
  AssertVersion(version);
  auto data = std::make_shared<Data>();
  if (totalBytes < 0) {
    totalBytes = 0;
    for (const auto& [path, entry] : files) {
      // Checked, because signed overflow is undefined in C++ and a wrapped total would look like a
      // real size.
      std::optional<std::int64_t> sum = CheckedAdd(totalBytes, entry.Size);
      if (!sum) throw Error(ErrorKind::Format, "manifest: tamanho total grande demais");
      totalBytes = *sum;
    }
  }
  data->TotalBytes = totalBytes;
  data->Version = std::move(version);
  data->Created = std::move(created);
  data->Files = std::move(files);
  m_data = std::move(data);
}

AssetManifest AssetManifest::Parse(std::string_view json) { return ManifestParser::Parse(json); }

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
  static constexpr auto kHexDigit = [] {
    std::array<bool, 256> table{};
    // The index goes through unsigned char here and in the lookup below, as a plain char may be
    // negative. Capital A to F stay false, so a hash has one accepted spelling.
    for (char c : std::string_view("0123456789abcdef")) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  bool valid = true;
  for (char c : text) valid &= kHexDigit[static_cast<unsigned char>(c)];
  return valid;
}

bool AssetManifest::IsSafePath(std::string_view path) {
  // A cheap bound before decoding. UTF-8 needs at most three bytes per UTF-16 unit, so no path
  // within 1024 units is longer than 4096 bytes.
  if (path.empty() || path.size() > 4 * kMaxPathUnits) return false;
  std::size_t units = 0;
  std::size_t segmentStart = 0;
  for (std::size_t pos = 0; pos < path.size();) {
    auto byte = static_cast<unsigned char>(path[pos]);
    if (byte >= 0x80) {
      // Decode moves `pos` past the whole sequence, so the `continue` below must skip the `++pos`
      // meant for single bytes.
      std::optional<char32_t> cp = utf8::Decode(path, pos);
      if (!cp) return false;
      units += *cp >= 0x10000 ? 2 : 1;
      continue;
    }
    if (byte < 0x20 || byte == ':' || byte == '\\') return false;
    if (byte == '/') {
      // A leading "/" or a "//" gives an empty segment and fails here, as does "a/../b".
      if (!IsSafeSegment(path.substr(segmentStart, pos - segmentStart))) return false;
      segmentStart = pos + 1;
    }
    ++units;
    ++pos;
  }
  // The last segment has no "/" after it and is checked here, which also refuses a trailing "/" as
  // in "a/".
  return units <= kMaxPathUnits && IsSafeSegment(path.substr(segmentStart));
}

std::string AssetManifest::FlatKey(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string key;
  key.reserve(path.size() + path.size() / 2);
  // Works on bytes, so a character outside ASCII becomes several escapes: "a b/é.png" gives
  // "a%20b/%C3%A9.png". The "/" is kept, so the segments stay apart.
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
  // One path is a prefix of the other, or they are equal, so length alone decides.
  if (i == common) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  // UTF-8 byte order is code point order; UTF-16 order differs only where a supplementary
  // character (surrogates D800-DFFF) meets one of E000-FFFF, so compare the code units there.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  // U+FF01 against U+1F600 shows the difference: by bytes EF comes before F0, but by units D83D
  // comes before FF01, so the second path sorts first.
  std::size_t posA = i, posB = i;
  std::optional<char32_t> cpA = utf8::Decode(a, posA);
  std::optional<char32_t> cpB = utf8::Decode(b, posB);
  if (cpA && cpB) {
    auto unitsA = Utf16Units(*cpA);
    auto unitsB = Utf16Units(*cpB);
    return unitsA < unitsB ? -1 : unitsA > unitsB ? 1 : 0;
  }
  // Reached when either side is not valid UTF-8. The loop needs no bounds test, because the
  // mismatch found above lies at or after `i` and within both strings.
  std::size_t j = i;
  while (a[j] == b[j]) ++j;
  return static_cast<unsigned char>(a[j]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
}

std::optional<std::string> AssetManifest::OggOfAudioWav(std::string_view path) {
  if (path.size() < 6 || !path.starts_with("audio/")) return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last "/" belongs to a folder, so "audio/v1.2/hit" has no extension and maps
  // to "audio/v1.2/hit.ogg".
  if (dot == std::string_view::npos || dot < slash) return std::string(path) + ".ogg";
  if (EqualsIgnoreCase(path.substr(dot), ".wav")) return std::string(path.substr(0, dot)) + ".ogg";
  return std::nullopt;
}

AssetManifest AssetManifest::WithoutShadowedWav(const AssetManifest& manifest) {
  const ManifestTable& files = manifest.Files();
  // The counterpart is looked up in the unreduced table, so the result does not depend on the
  // order in which files are dropped.
  return KeepUnless(manifest, [&](std::string_view path) {
    std::optional<std::string> ogg = OggOfAudioWav(path);
    return ogg && files.Contains(*ogg);
  });
}

std::optional<std::string> AssetManifest::KtxOfTexture(std::string_view path) {
  if (StartsWithIgnoreCase(path, "ui/")) return std::nullopt;
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot inside a folder name is no extension; a path without any "/" is still accepted.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string_view extension = path.substr(dot);
  if (!EqualsIgnoreCase(extension, ".jpg") && !EqualsIgnoreCase(extension, ".jpeg") &&
      !EqualsIgnoreCase(extension, ".png")) {
    return std::nullopt;
  }
  return std::string(path.substr(0, dot)) + ".ktx2";
}

AssetManifest AssetManifest::WithoutShadowedTextures(const AssetManifest& manifest) {
  const ManifestTable& files = manifest.Files();
  // Counts how many images map to each ".ktx2" name, ignoring ASCII case. With "a/x.jpg" and
  // "a/x.png" the count for "a/x.ktx2" is 2, so both images stay even if that file is listed. The
  // count must be complete before filtering starts.
  std::unordered_map<std::string, int> claims;
  for (const auto& [path, entry] : files) {
    if (std::optional<std::string> ktx = KtxOfTexture(path)) ++claims[ToLowerAscii(*ktx)];
  }
  return KeepUnless(manifest, [&](std::string_view path) {
    std::optional<std::string> ktx = KtxOfTexture(path);
    return ktx && files.Contains(*ktx) && claims[ToLowerAscii(*ktx)] <= 1 &&
           !TextureExceptions().contains(ToLowerAscii(path));
  });
}

}  // namespace vellmar
