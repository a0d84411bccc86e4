#include "content/manifest_parser.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_sax.h"
#include "base/sha256_digest.h"
#include "base/utf8.h"

namespace vellmar {
namespace {

enum class Kind { Null, Bool, Number, String, Object, Array };

constexpr std::string_view kTotalTooLarge = "manifest: tamanho total grande demais";
enum class Member { Other, Version, Created, Files, Size, Sha256 };

// A size written as a plain integer within the signed 64-bit range; -1 for anything else
// (fractions, exponents, negative values, values out of range).
std::int64_t ReadSize(std::string_view text) {
  std::int64_t value = -1;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 0) return -1;
  return value;
}

// An entry takes a little over 100 bytes of text, about a third of it its path; reserving from
// that avoids growing the table.
constexpr std::size_t kBytesPerEntryHint = 110;
constexpr std::size_t kPathBytesPerEntryHint = 40;

struct ParsedManifest {
  std::string Version;
  std::string Created;
  ManifestTable Files;
  /// Negative when repeated paths left the sum to be taken again from the table.
  std::int64_t TotalBytes = 0;
};

// A string decoded from text that is valid UTF-8 can only be malformed where a "\\u" escape of a
// lone low surrogate became the bytes ED B0-BF xx; text without an ED byte needs no second look.
bool IsValidDecodedText(std::string_view text) {
  return std::memchr(text.data(), 0xED, text.size()) == nullptr || utf8::IsValid(text);
}

// SAX receiver. Depth 0 is the root value, 1 the root's members, 2 the members of "files",
// 3 the members of one entry; deeper values are only counted.
class ManifestHandler {
 public:
  explicit ManifestHandler(std::size_t sizeHint) { m_files.Reserve(sizeHint, sizeHint * kPathBytesPerEntryHint); }

  bool Null() { return Value(Kind::Null, {}); }
  bool Bool(bool) { return Value(Kind::Bool, {}); }
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Value(Kind::Number, {text, length}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return ValidText({text, length}) && Value(Kind::String, {text, length});
  }
  bool StartObject() { return Open(Kind::Object); }
  bool StartArray() { return Open(Kind::Array); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    std::string_view key(text, length);
    if (!ValidText(key)) return false;
    if (m_at.Depth == 1 && m_root.IsObject) {
      m_root.Key = key == "version"   ? Member::Version
                   : key == "created" ? Member::Created
                   : key == "files"   ? Member::Files
                                      : Member::Other;
    } else if (m_at.Depth == 2 && m_at.InFiles) {
      m_path.assign(key);
    } else if (m_at.Depth == 3 && m_at.InEntry) {
      m_entryKey = key == "size" ? Member::Size : key == "sha256" ? Member::Sha256 : Member::Other;
    }
    return true;
  }

  bool DepthExceeded() const { return m_depthExceeded; }
  bool LoneSurrogate() const { return m_loneSurrogate; }

  ParsedManifest Finish() {
    if (!m_root.IsObject) Fail("manifest: não é um objeto");
    if (!m_root.Version) Fail("manifest: sem version");
    if (!m_root.Created) Fail("manifest: sem created");
    if (!m_root.FilesIsObject) Fail("manifest: sem files");
    if (m_error) throw Error(ErrorKind::Format, *m_error);
    std::size_t added = m_files.Count();
    ManifestTable files = std::move(m_files).Build();
    std::int64_t total = files.size() == added || m_latestSizes ? m_totalBytes : -1;
    return {std::move(*m_root.Version), std::move(*m_root.Created), std::move(files), total};
  }

 private:
  bool ValidText(std::string_view text) {
    m_loneSurrogate = !IsValidDecodedText(text);
    return !m_loneSurrogate;
  }

  [[noreturn]] static void Fail(const std::string& message) { throw Error(ErrorKind::Format, message); }

  bool Open(Kind kind) {
    if (m_at.Depth >= JsonReader::kMaxDepth) {
      m_depthExceeded = true;
      return false;
    }
    Value(kind, {});
    ++m_at.Depth;
    if (kind == Kind::Object && m_at.Depth == 2 && m_at.EnteringFiles) {
      m_at.EnteringFiles = false;
      m_at.InFiles = true;
    }
    return true;
  }

  bool Close() {
    --m_at.Depth;
    if (m_at.Depth == 2 && m_at.InEntry) {
      m_at.InEntry = false;
      FinishEntry(/*isObject=*/true);
    } else if (m_at.Depth == 1 && m_at.InFiles) {
      m_at.InFiles = false;
    }
    return true;
  }

  bool Value(Kind kind, std::string_view text) {
    if (m_at.Depth == 0) {
      m_root.IsObject = kind == Kind::Object;
    } else if (m_at.Depth == 1 && m_root.IsObject) {
      RootMember(kind, text);
    } else if (m_at.Depth == 2 && m_at.InFiles) {
      FileMember(kind);
    } else if (m_at.Depth == 3 && m_at.InEntry) {
      EntryMember(kind, text);
    }
    return true;
  }

  // The first occurrence of a root member counts, as with JsonValue::Find.
  void RootMember(Kind kind, std::string_view text) {
    if (m_root.Key == Member::Version && !m_root.VersionSeen) {
      m_root.VersionSeen = true;
      if (kind == Kind::String) m_root.Version.emplace(text);
    } else if (m_root.Key == Member::Created && !m_root.CreatedSeen) {
      m_root.CreatedSeen = true;
      if (kind == Kind::String) m_root.Created.emplace(text);
    } else if (m_root.Key == Member::Files && !m_root.FilesSeen) {
      m_root.FilesSeen = true;
      m_root.FilesIsObject = kind == Kind::Object;
      m_at.EnteringFiles = m_root.FilesIsObject;
    }
  }

  void FileMember(Kind kind) {
    if (kind != Kind::Object) {
      FinishEntry(/*isObject=*/false);
      return;
    }
    m_at.InEntry = true;
    m_sizeSeen = m_shaSeen = false;
    m_shaKind = Kind::Null;
    m_size = -1;
    m_sha.reset();
  }

  void EntryMember(Kind kind, std::string_view text) {
    if (m_entryKey == Member::Size && !m_sizeSeen) {
      m_sizeSeen = true;
      if (kind == Kind::Number) m_size = ReadSize(text);
    } else if (m_entryKey == Member::Sha256 && !m_shaSeen) {
      m_shaSeen = true;
      m_shaKind = kind;
      if (kind == Kind::String) m_sha = Sha256Digest::FromHex(text);
    }
  }

  void FinishEntry(bool isObject) {
    if (m_error) return;
    if (!AssetManifest::IsSafePath(m_path)) {
      m_error = "manifest: caminho inseguro \"" + m_path + "\"";
      return;
    }
    if (!isObject) {
      m_error = "manifest: entrada ruim em " + m_path;
      return;
    }
    if (m_shaSeen && m_shaKind != Kind::String && m_shaKind != Kind::Null) {
      m_error = "JSON: tipo errado em \"sha256\" de " + m_path + " (esperado texto)";
      return;
    }
    std::int64_t size = m_size;
    if (size < 0 || m_shaKind != Kind::String || !m_sha) {
      m_error = "manifest: entrada ruim em " + m_path;
      return;
    }
    m_files.Add(m_path, ManifestEntry{size, *m_sha});
    if (!AddToTotal(size)) m_error = std::string(kTotalTooLarge);
  }

  // The total counts the last entry of each path. Summing every entry is exact without repeats and
  // never below the total with them, so paths are tracked only once that sum leaves the range.
  bool AddToTotal(std::int64_t size) {
    if (!m_latestSizes) {
      if (std::optional<std::int64_t> total = CheckedAdd(m_totalBytes, size)) {
        m_totalBytes = *total;
        return true;
      }
      m_latestSizes.emplace();
      m_totalBytes = 0;
      for (std::size_t i = 0; i < m_files.Count(); ++i) {
        if (!AddLatest(m_files[i].Path, m_files[i].Entry.Size)) return false;
      }
      return true;
    }
    return AddLatest(m_path, size);
  }

  bool AddLatest(std::string_view path, std::int64_t size) {
    auto [it, inserted] = m_latestSizes->try_emplace(std::string(path), size);
    if (!inserted) {
      m_totalBytes -= it->second;
      it->second = size;
    }
    std::optional<std::int64_t> total = CheckedAdd(m_totalBytes, size);
    if (!total) return false;
    m_totalBytes = *total;
    return true;
  }

  // What the root object held so far.
  struct Root {
    bool IsObject = false;
    Member Key = Member::Other;
    bool VersionSeen = false, CreatedSeen = false, FilesSeen = false;
    std::optional<std::string> Version, Created;
    bool FilesIsObject = false;
  };

  // Where the reader is: the depth, and whether it is inside "files" or one of its entries.
  struct Nesting {
    int Depth = 0;
    bool EnteringFiles = false, InFiles = false, InEntry = false;
  };

  Root m_root;
  Nesting m_at;
  bool m_depthExceeded = false;
  bool m_loneSurrogate = false;
  std::string m_path;
  Member m_entryKey = Member::Other;
  bool m_sizeSeen = false, m_shaSeen = false;
  Kind m_shaKind = Kind::Null;
  std::int64_t m_size = -1;
  std::optional<Sha256Digest> m_sha;
  std::optional<std::string> m_error;
  ManifestTable::Builder m_files;
  std::int64_t m_totalBytes = 0;
  // Path to its last size, once the plain sum of the sizes left the range.
  std::optional<std::unordered_map<std::string, std::int64_t>> m_latestSizes;
};

// Bytes that end the plain part of a JSON string: the closing quote, an escape, a control character.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[c] = true;
  stop['"'] = stop['\\'] = true;
  return stop;
}();

// Reads the form that publishers write without a general JSON reader: one root object with the
// members "version", "created" and "files" once each, entries with exactly "size" (a plain
// integer) and "sha256" (64 lowercase hexadecimal digits), JSON whitespace anywhere, strings with
// simple escapes; every path safe, every entry good, the sizes' plain sum within range. Anything
// else gives none, and ManifestHandler reads the text instead: it alone reports faults, so the
// two always agree on what a text holds. It needs no check of the encoding first: outside strings
// it takes only ASCII, paths pass IsSafePath, the other strings it keeps are checked here.
class PlainManifestReader {
 public:
  PlainManifestReader(std::string_view text, std::size_t sizeHint)
      : m_at(text.data()), m_end(text.data() + text.size()) {
    m_files.Reserve(sizeHint, sizeHint * kPathBytesPerEntryHint);
  }

  std::optional<ParsedManifest> Read() {
    std::optional<std::string> version, created;
    bool files = false;
    if (!Take('{')) return std::nullopt;
    do {
      std::string_view key;
      if (!ReadString(key, m_keyText) || !Take(':')) return std::nullopt;
      std::string_view text;
      if (key == "version" && !version && ReadString(text, m_valueText) && utf8::IsValid(text)) {
        version.emplace(text);
      } else if (key == "created" && !created && ReadString(text, m_valueText) && utf8::IsValid(text)) {
        created.emplace(text);
      } else if (key == "files" && !files && ReadFiles()) {
        files = true;
      } else {
        return std::nullopt;
      }
    } while (Take(','));
    if (!Take('}') || !version || !created || !files || !AtEnd()) return std::nullopt;
    std::size_t added = m_files.Count();
    ManifestTable table = std::move(m_files).Build();
    std::int64_t total = table.size() == added ? m_totalBytes : -1;
    return ParsedManifest{std::move(*version), std::move(*created), std::move(table), total};
  }

 private:
  void SkipSpace() {
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) ++m_at;
  }

  bool Take(char c) {
    SkipSpace();
    if (m_at == m_end || *m_at != c) return false;
    ++m_at;
    return true;
  }

  bool AtEnd() {
    SkipSpace();
    return m_at == m_end;
  }

  bool ReadFiles() {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      std::string_view path;
      if (!ReadString(path, m_pathText) || !Take(':') || !ReadEntry(path)) return false;
    } while (Take(','));
    return Take('}');
  }

  bool ReadEntry(std::string_view path) {
    if (!AssetManifest::IsSafePath(path) || !Take('{')) return false;
    std::int64_t size = -1;
    std::optional<Sha256Digest> sha;
    for (int member = 0; member < 2; ++member) {
      std::string_view key;
      if ((member > 0 && !Take(',')) || !ReadString(key, m_keyText) || !Take(':')) return false;
      if (key == "size" && size < 0) {
        size = ReadSize();
        if (size < 0) return false;
      } else if (key == "sha256" && !sha) {
        sha = ReadSha256();
        if (!sha) return false;
      } else {
        return false;
      }
    }
    std::optional<std::int64_t> total = CheckedAdd(m_totalBytes, size);
    if (!Take('}') || !total) return false;
    m_totalBytes = *total;
    m_files.Add(path, ManifestEntry{size, *sha});
    return true;
  }

  // Digits only: a sign, a fraction or an exponent makes the entry one for the full parser.
  std::int64_t ReadSize() {
    SkipSpace();
    const char* start = m_at;
    while (m_at < m_end && *m_at >= '0' && *m_at <= '9') ++m_at;
    if (m_at == start || (*start == '0' && m_at - start > 1)) return -1;
    std::int64_t value = -1;
    auto [end, error] = std::from_chars(start, m_at, value);
    return error == std::errc() && end == m_at ? value : -1;
  }

  std::optional<Sha256Digest> ReadSha256() {
    SkipSpace();
    constexpr std::size_t kQuoted = Sha256Digest::kHexDigits + 2;
    if (static_cast<std::size_t>(m_end - m_at) < kQuoted || m_at[0] != '"' || m_at[kQuoted - 1] != '"') {
      return std::nullopt;
    }
    std::optional<Sha256Digest> digest = Sha256Digest::FromHex({m_at + 1, Sha256Digest::kHexDigits});
    if (digest) m_at += kQuoted;
    return digest;
  }

  // A string; `out` views the text itself, or `decoded` when the string has escapes.
  bool ReadString(std::string_view& out, std::string& decoded) {
    if (!Take('"')) return false;
    const char* start = m_at;
    while (m_at < m_end && !kStringStop[static_cast<unsigned char>(*m_at)]) ++m_at;
    if (m_at < m_end && *m_at == '"') {
      out = std::string_view(start, static_cast<std::size_t>(m_at++ - start));
      return true;
    }
    decoded.assign(start, m_at);
    while (m_at < m_end && *m_at == '\\') {
      if (!ReadEscape(decoded)) return false;
      const char* run = m_at;
      while (m_at < m_end && !kStringStop[static_cast<unsigned char>(*m_at)]) ++m_at;
      decoded.append(run, m_at);
    }
    if (m_at == m_end || *m_at != '"') return false;
    ++m_at;
    out = decoded;
    return true;
  }

  // The escape at the backslash: the one-letter escapes, and "\\u" of a character other than NUL or
  // of a surrogate pair. Lone surrogates are left to the full parser, which refuses them.
  bool ReadEscape(std::string& out) {
    if (m_end - m_at < 2) return false;
    char letter = m_at[1];
    m_at += 2;
    switch (letter) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::optional<char32_t> code = ReadHex4();
    if (!code || *code == 0 || (*code >= 0xDC00 && *code <= 0xDFFF)) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') return false;
      m_at += 2;
      std::optional<char32_t> low = ReadHex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    utf8::Append(out, *code);
    return true;
  }

  std::optional<char32_t> ReadHex4() {
    if (m_end - m_at < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *m_at++;
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<char32_t>(digit);
    }
    return value;
  }

  const char* m_at;
  const char* m_end;
  std::string m_keyText, m_valueText, m_pathText;
  ManifestTable::Builder m_files;
  std::int64_t m_totalBytes = 0;
};

// The encoding is checked up front over the whole text: RapidJSON's own check runs per character
// and would dominate the parse.
constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;

}  // namespace

AssetManifest ManifestParser::Parse(std::string_view json) {
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  std::size_t sizeHint = json.size() / kBytesPerEntryHint;
  std::optional<ParsedManifest> plain = PlainManifestReader(json, sizeHint).Read();
  if (plain) {
    return AssetManifest(std::move(plain->Version), std::move(plain->Created), std::move(plain->Files),
                         plain->TotalBytes);
  }
  if (!utf8::IsValid(json)) throw Error(ErrorKind::Format, "JSON inválido: UTF-8 malformado");
  ManifestHandler handler(sizeHint);
  rapidjson::ParseResult result = ParseJsonSax<kFlags>(json, handler);
  if (!result) {
    std::string reason = handler.DepthExceeded()
                             ? "aninhamento acima de " + std::to_string(JsonReader::kMaxDepth) + " níveis"
                         : handler.LoneSurrogate() ? std::string(JsonReader::kLoneSurrogate)
                                                   : rapidjson::GetParseError_En(result.Code());
    throw Error(ErrorKind::Format, "JSON inválido na posição " + std::to_string(result.Offset()) + ": " + reason);
  }
  auto parsed = handler.Finish();
  return AssetManifest(std::move(parsed.Version), std::move(parsed.Created), std::move(parsed.Files),
                       parsed.TotalBytes);
}

}  // namespace vellmar
