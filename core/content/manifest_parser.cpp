#include "content/manifest_parser.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <optional>
#include <string>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_sax.h"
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

// SAX receiver. Depth 0 is the root value, 1 the root's members, 2 the members of "files",
// 3 the members of one entry; deeper values are only counted.
class ManifestHandler {
 public:
  explicit ManifestHandler(std::size_t sizeHint) { m_files.reserve(sizeHint); }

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

  struct Parsed {
    std::string Version;
    std::string Created;
    AssetManifest::FileMap Files;
    std::int64_t TotalBytes = 0;
  };

  Parsed Finish() {
    if (!m_root.IsObject) Fail("manifest: não é um objeto");
    if (!m_root.Version) Fail("manifest: sem version");
    if (!m_root.Created) Fail("manifest: sem created");
    if (!m_root.FilesIsObject) Fail("manifest: sem files");
    if (m_error) throw Error(ErrorKind::Format, *m_error);
    return {std::move(*m_root.Version), std::move(*m_root.Created), std::move(m_files), m_totalBytes};
  }

 private:
  // The text is valid UTF-8, but a "\u" escape of a lone low surrogate decodes into bytes that are not.
  bool ValidText(std::string_view text) {
    m_loneSurrogate = !utf8::IsValid(text);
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
    m_sha.clear();
  }

  void EntryMember(Kind kind, std::string_view text) {
    if (m_entryKey == Member::Size && !m_sizeSeen) {
      m_sizeSeen = true;
      if (kind == Kind::Number) m_size = ReadSize(text);
    } else if (m_entryKey == Member::Sha256 && !m_shaSeen) {
      m_shaSeen = true;
      m_shaKind = kind;
      if (kind == Kind::String) m_sha.assign(text);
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
    if (size < 0 || m_shaKind != Kind::String || !AssetManifest::IsSha256(m_sha)) {
      m_error = "manifest: entrada ruim em " + m_path;
      return;
    }
    ManifestEntry entry{size, std::move(m_sha)};
    auto [it, inserted] = m_files.try_emplace(std::move(m_path), std::move(entry));
    if (!inserted) {
      // A repeated path keeps its later entry.
      m_totalBytes -= it->second.Size;
      it->second = std::move(entry);
    }
    std::optional<std::int64_t> total = CheckedAdd(m_totalBytes, size);
    if (!total) {
      m_error = std::string(kTotalTooLarge);
      return;
    }
    m_totalBytes = *total;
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
  std::string m_sha;
  std::optional<std::string> m_error;
  AssetManifest::FileMap m_files;
  std::int64_t m_totalBytes = 0;
};

// The encoding is checked up front over the whole text: RapidJSON's own check runs per character
// and would dominate the parse.
constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;

// An entry takes a little over 100 bytes of text; reserving from that avoids rehashing.
constexpr std::size_t kBytesPerEntryHint = 110;

}  // namespace

AssetManifest ManifestParser::Parse(std::string_view json) {
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  if (!utf8::IsValid(json)) throw Error(ErrorKind::Format, "JSON inválido: UTF-8 malformado");
  ManifestHandler handler(json.size() / kBytesPerEntryHint);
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
