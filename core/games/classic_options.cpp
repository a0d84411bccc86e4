/*
 * Edits chosen keys in the classic client's "Key:value" options file and carries its other lines
 * over in order. WriteLanguage and WriteVideo turn settings into pairs, where a pair without a
 * value means "remove this key". WriteKeys loads the bytes and hands them to Rewrite, which
 * decodes them to UTF-8 lines, applies the pairs and encodes the result as the file was encoded
 * before. Rewrite returns nothing when no line would differ, and the file is then left alone.
 */
#include "games/classic_options.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/file_reads.h"
#include "platform/file_system.h"
#include "texts/launcher_texts.h"

namespace vellmar {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// Writes the low byte first, as UTF-16LE needs. Bits above 16 are dropped, so larger code points
// must be split into surrogates beforehand.
void AppendUnit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

// The lead byte gives the sequence length, and each following byte adds six bits. For "é" (C3 A9)
// the length is 2 and the code (3 << 6) | 0x29 = 0xE9, written as E9 00.
std::string Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    // An invalid lead byte, or a sequence cut off by the end of the text, becomes one U+FFFD.
    // Moving on by a single byte keeps the loop advancing and gives the next byte a chance to
    // start a character.
    if (length == 0 || i + length > text.size()) {
      AppendUnit(out, 0xFFFD);
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // Code points past 16 bits need a surrogate pair. U+1F600 leaves 0xF600, whose upper bits 0x3D
    // give D83D and whose lower ten bits 0x200 give DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      AppendUnit(out, 0xD800 + (code >> 10));
      AppendUnit(out, 0xDC00 + (code & 0x3FF));
    } else {
      AppendUnit(out, code);
    }
  }
  return out;
}

// Puts back the byte order mark that Decode took off; plain UTF-8 stays without one.
std::string Encode(const std::string& text, OptionsEncoding encoding) {
  switch (encoding) {
    case OptionsEncoding::Utf8Bom: return std::string(kUtf8Bom) + text;
    case OptionsEncoding::Utf16LeBom: return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
    case OptionsEncoding::Utf8: break;
  }
  return text;
}

using Pairs = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The pointer refers into `pairs` and is valid only as long as that list lives unchanged.
const std::pair<std::string, std::optional<std::string>>* PairFor(const Pairs& pairs, std::string_view key) {
  for (const auto& pair : pairs) {
    if (EqualsIgnoreCase(pair.first, key)) return &pair;
  }
  return nullptr;
}

bool Contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsIgnoreCase(k, key); });
}

}  // namespace

bool ClassicOptions::WriteLanguage(const std::filesystem::path& dir, std::string_view code) {
  // Refused before the file is opened, so an unknown code leaves it as it was.
  if (!LauncherTexts::IsCode(code)) throw Error(ErrorKind::Argument, "idioma desconhecido: " + std::string(code));
  return WriteKeys(dir, {{"Language", std::string(code)}});
}

bool ClassicOptions::WriteVideo(const std::filesystem::path& dir, int mode, const std::optional<Size2>& resolution) {
  // Out-of-range modes move to the nearest bound: -1 becomes 0 and 5 becomes 2.
  const int bounded = std::clamp(mode, 0, 2);
  std::optional<std::string> size;
  // A width or height of 0 or less counts as no resolution, which removes the key.
  if (resolution && resolution->W > 0 && resolution->H > 0) size = resolution->ToString();
  // WindowMode is derived from the bounded mode so that the two keys agree: 2 gives "0", while 0
  // and 1 give "1".
  return WriteKeys(
      dir, {{"DisplayMode", std::to_string(bounded)}, {"WindowMode", bounded == 2 ? "0" : "1"}, {"Resolution", size}});
}

bool ClassicOptions::WriteKeys(const std::filesystem::path& dir, const Pairs& pairs) {
  const std::filesystem::path path = dir / kFileName;
  std::string bytes;
  // A missing file counts as empty and is created from the pairs alone. One that exists but cannot
  // be read must raise an error, or the write below would replace the player's other settings with
  // just these keys.
  if (platform::Exists(path)) {
    std::optional<std::string> content = platform::ReadWholeFile(path);
    if (!content) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
    bytes = std::move(*content);
  }
  std::optional<std::string> rewritten = Rewrite(bytes, pairs);
  // Returning before the folder is created means a call with nothing to change leaves no trace on
  // disk.
  if (!rewritten) return false;
  platform::CreateDirectories(dir);
  AtomicFile::ReplaceWithSuffix(path, *rewritten, ".tmp");
  return true;
}

// Given "Language:en", "Foo:1", "language:fr" and the pair Language=de, the result is
// "Language:de", "Foo:1": the first match is replaced in place and the later duplicate is dropped.
std::optional<std::string> ClassicOptions::Rewrite(std::string_view bytes, const Pairs& pairs) {
  OptionsText file = Decode(bytes);
  std::vector<std::string> lines;
  std::vector<std::string> written;
  bool changed = false;
  for (std::string& line : SplitLines(file.Text)) {
    auto key = KeyOf(line);
    const auto* pair = key ? PairFor(pairs, *key) : nullptr;
    if (!pair) {
      lines.push_back(std::move(line));
      continue;
    }
    // Drops repeats of a key already written, and each line whose key is to be removed.
    if (Contains(written, pair->first) || !pair->second) {
      changed = true;
      continue;
    }
    std::string updated = pair->first + ":" + *pair->second;
    // The whole line is compared, so a different key case or a space after the colon also counts
    // as a change.
    changed = changed || updated != line;
    written.push_back(pair->first);
    lines.push_back(std::move(updated));
  }
  // Keys the file lacked go to the end in the order of the pairs; a key to be removed that was
  // absent needs nothing.
  for (const auto& [key, value] : pairs) {
    if (!value || Contains(written, key)) continue;
    lines.push_back(key + ":" + *value);
    written.push_back(key);
    changed = true;
  }
  // Line endings alone do not count as a change: a file with bare "\n" breaks and the right values
  // stays as it is.
  if (!changed) return std::nullopt;

  std::string text;
  // Once anything is rewritten, each line ends in "\r\n", including the last, whatever breaks the
  // file had.
  for (const auto& line : lines) text += line + "\r\n";
  return Encode(text, file.Encoding);
}

// Only the first colon separates, so a value may contain more of them. A line without a colon, or
// starting with one, has no key, and Rewrite keeps it untouched.
std::optional<std::string> ClassicOptions::KeyOf(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return std::string(Trim(line.substr(0, colon)));
}

std::vector<std::string> ClassicOptions::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skips the second half of "\r\n", which would otherwise add an empty line after each real
    // one.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Adds the text after the last break, which is empty when the file ends in one. Trailing empty
  // lines are then removed, so that appended keys follow the last real line; empty lines in the
  // middle stay.
  lines.emplace_back(text.substr(start));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

OptionsText ClassicOptions::Read(const std::filesystem::path& path) {
  std::optional<std::string> content = platform::ReadWholeFile(path);
  if (!content) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
  return Decode(*content);
}

// Only a byte order mark selects another encoding. Without one the bytes are taken as UTF-8 and
// passed on unchecked, so lines that are not edited keep their exact bytes.
OptionsText ClassicOptions::Decode(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return {std::string(bytes.substr(kUtf8Bom.size())), OptionsEncoding::Utf8Bom};
  if (bytes.starts_with(kUtf16LeBom))
    return {utf8::FromUtf16(bytes.substr(kUtf16LeBom.size()), false), OptionsEncoding::Utf16LeBom};
  return {std::string(bytes), OptionsEncoding::Utf8};
}

}  // namespace vellmar
