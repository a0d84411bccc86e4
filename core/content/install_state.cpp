/*
 * Reads and writes the JSON file that records a folder's verified files. Read and ReadEach both
 * end in ParseEach, which checks the encoding, drives StateHandler with RapidJSON's events and
 * passes each file to a sink as it is met; the header comes back only if the whole document was
 * good. Writing goes the other way: Text builds the sorted document with the current time, and
 * WriteText flushes the file system if asked and then replaces the file. RecordVerified joins the
 * two, reading the old state, merging pairs and writing the result.
 */
#include "content/install_state.h"

#include <fmt/format.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "base/file_text.h"
#include "base/json.h"
#include "base/json_sax.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "content/asset_manifest.h"
#include "platform/atomic_file.h"
#include "platform/file_reads.h"
#include "platform/file_system_flush.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const InstallState& state) {
  out << "InstallState { Version = " << state.Version.value_or("(none)") << ", Updated = " << state.Updated
      << ", Files = " << state.Files.size() << " }";
  return out;
}

// The signature GoogleTest looks for when it prints a value.
void PrintTo(const InstallState& state, std::ostream* out) { *out << state; }

namespace {

// Reads the state document and hands each file straight on (a state file lists every file of a
// folder; a document tree first would double the work). Member names of the root ignore letter
// case and the first occurrence counts; null counts as absent; any other wrong type makes the
// document bad.
class StateHandler {
 public:
  // Keeps a reference to the sink, which must outlive the handler.
  explicit StateHandler(const InstallState::FileSink& onFile) : m_onFile(onFile) {}

  bool Null() { return Scalar(Kind::Null, {}); }
  bool Bool(bool) { return Scalar(Kind::Other, {}); }
  // With kParseNumbersAsStringsFlag numbers arrive through RawNumber, so the typed callbacks only
  // complete the interface.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Scalar(Kind::Other, {}); }
  // A "\u" escape of a lone surrogate decodes into bytes that are not UTF-8: a damaged file.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return utf8::IsValid({text, length}) && Scalar(Kind::String, {text, length});
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    std::string_view key(text, length);
    if (!utf8::IsValid(key)) return false;
    if (m_depth == 1) {
      // Reset for each key, so a repeated member falls to Other and its value is skipped:
      // {"version":"1","Version":"2"} keeps "1".
      m_member = Member::Other;
      if (EqualsIgnoreCase(key, "version") && !m_seenVersion) m_member = Member::Version, m_seenVersion = true;
      if (EqualsIgnoreCase(key, "updated") && !m_seenUpdated) m_member = Member::Updated, m_seenUpdated = true;
      if (EqualsIgnoreCase(key, "files") && !m_seenFiles) m_member = Member::Files, m_seenFiles = true;
    } else if (m_depth == 2 && m_inFiles) {
      // Copied, because the SHA-256 that belongs to this path comes in a later callback.
      m_path.assign(key);
    }
    return true;
  }
  // An object is expected as the root and as "files". It is refused as "version", "updated" or a
  // file's SHA-256; below unknown members it only adds to the depth.
  bool StartObject() {
    if (m_depth == 0) {
      m_rootIsObject = true;
    } else if (m_depth == 1 && m_member == Member::Files) {
      m_inFiles = true;
    } else if (m_depth == 1 && m_member != Member::Other) {
      return false;
    } else if (m_depth == 2 && m_inFiles) {
      return false;
    }
    return ++m_depth <= JsonReader::kMaxDepth;
  }
  bool EndObject(rapidjson::SizeType) {
    // Back at depth 1, a member of the root has just closed; if it was "files", later keys at
    // depth 2 are no longer paths.
    if (--m_depth == 1) m_inFiles = false;
    return true;
  }
  bool StartArray() {
    // No known part of the document is an array, so one is accepted only somewhere below an
    // unknown member.
    if (m_depth == 0 || (m_depth == 1 && m_member != Member::Other) || (m_depth == 2 && m_inFiles)) return false;
    return ++m_depth <= JsonReader::kMaxDepth;
  }
  bool EndArray(rapidjson::SizeType) {
    --m_depth;
    return true;
  }

  bool RootIsObject() const { return m_rootIsObject; }
  InstallState::Header& Header() { return m_header; }

 private:
  enum class Kind { Null, String, Other };
  enum class Member { Other, Version, Updated, Files };

  // Returning false stops the parse and makes the whole document bad. The checks run from the
  // inside of "files" outwards, since a null is an error as a SHA-256 but counts as absent for a
  // root member.
  bool Scalar(Kind kind, std::string_view text) {
    if (m_depth == 0) return false;
    if (m_depth == 2 && m_inFiles) {
      if (kind != Kind::String) return false;
      m_onFile(m_path, text);
      return true;
    }
    // Values below unknown members end here as well, whatever their type.
    if (m_depth != 1 || m_member == Member::Other || kind == Kind::Null) return true;
    // "files" given as a string or number is refused here; given as an object it goes through
    // StartObject and never reaches this point.
    if (kind != Kind::String || m_member == Member::Files) return false;
    if (m_member == Member::Version) m_header.Version = std::string(text);
    if (m_member == Member::Updated) m_header.Updated = std::string(text);
    return true;
  }

  const InstallState::FileSink& m_onFile;
  InstallState::Header m_header;
  // 0 before the root value, 1 among the root's members, 2 among the members of "files" or of
  // another nested value.
  int m_depth = 0;
  Member m_member = Member::Other;
  bool m_rootIsObject = false;
  bool m_inFiles = false;
  bool m_seenVersion = false, m_seenUpdated = false, m_seenFiles = false;
  std::string m_path;
};

std::string StateTempSuffix() {
  std::random_device random;
  // Padded to eight digits: 0x1a2b gives ".zd-tmp-00001a2b".
  return fmt::format(".zd-tmp-{:08x}", static_cast<std::uint32_t>(random()));
}

// Appends `value` as a JSON string; a path of plain characters (nearly all) without a temporary.
void AppendQuoted(std::string& text, std::string_view value) {
  bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    // Control characters, quotes, backslashes and bytes from 0x7F up take this way; Quote adds the
    // surrounding quotation marks itself.
    text += JsonWriter::Quote(value);
    return;
  }
  text += '"';
  text += value;
  text += '"';
}

}  // namespace

std::optional<InstallState> InstallState::Read(const std::filesystem::path& dir) {
  std::optional<std::string> text = platform::ReadWholeFile(dir / kFileName);
  if (!text) return std::nullopt;
  return Parse(*text);
}

std::optional<InstallState> InstallState::Parse(std::string_view json) {
  InstallState state;
  // Each file takes about a hundred bytes of the text (its path and 64 hex digits): the table is sized
  // once instead of growing through a dozen rehashes.
  constexpr std::size_t kBytesPerFile = 100;
  // A text of 500,000 bytes reserves room for 5,000 files. It is only a hint: the table still
  // grows if the paths are shorter.
  state.Files.reserve(json.size() / kBytesPerFile);
  std::optional<Header> header = ParseEach(json, [&](std::string_view path, std::string_view sha256) {
    // A path listed twice keeps its later SHA-256.
    state.Files.insert_or_assign(std::string(path), std::string(sha256));
  });
  // Files collected before the fault was met are dropped with `state`.
  if (!header) return std::nullopt;
  state.Version = std::move(header->Version);
  state.Updated = std::move(header->Updated);
  return state;
}

std::optional<InstallState::Header> InstallState::ReadEach(const std::filesystem::path& dir, const FileSink& onFile) {
  // The padding requested here is what allows ParseEach to be told Padded; change the two
  // together.
  std::optional<std::string> text = platform::ReadWholeFile(dir / kFileName, TextEnd::Padded);
  if (!text) return std::nullopt;
  return ParseEach(*text, onFile, TextEnd::Padded);
}

std::optional<InstallState::Header> InstallState::ParseEach(std::string_view json, const FileSink& onFile,
                                                            TextEnd end) {
  // A UTF-8 byte order mark is not part of JSON. Dropping it moves only the start of the view, so
  // whatever follows the end stays in place.
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  // The encoding is checked up front, eight bytes at a time: RapidJSON's own check goes character
  // by character and took longer than the rest of the read.
  if (!utf8::IsValid(json)) return std::nullopt;
  StateHandler handler(onFile);
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;
  if (!ParseJsonSax<kFlags>(json, handler, end) || !handler.RootIsObject()) return std::nullopt;
  return std::move(handler.Header());
}

std::string InstallState::Text(const std::optional<std::string>& version, const FileMap& files) {
  std::vector<FileRef> refs;
  refs.reserve(files.size());
  // Digest stays null, so the text form of the SHA-256 is written. The views point into `files`,
  // which outlives the call below.
  for (const auto& [path, sha256] : files) refs.push_back({path, sha256});
  return Text(version, std::move(refs));
}

std::string InstallState::Text(const std::optional<std::string>& version, std::vector<FileRef> files) {
  // Views compare byte by byte, so the order depends on neither the locale nor the order in which
  // a hash map yields its entries.
  std::sort(files.begin(), files.end(), [](const FileRef& a, const FileRef& b) { return a.Path < b.Path; });
  // Written piece by piece into one buffer sized up front: a document tree of every file, or a
  // text grown through doublings, would cost more than the text itself.
  std::string text = "{\"version\":" + (version ? JsonWriter::Quote(*version) : std::string("null")) +
                     ",\"updated\":" + JsonWriter::Quote(InstallState::RoundTripUtcNow()) + ",\"files\":{";
  // Four quotes, a colon and a comma: a path of 20 plain characters takes 20 + 64 + 6 = 90 bytes.
  // Escapes in a path need more, and the string then grows as usual.
  constexpr std::size_t kQuotesAndSeparators = 6;
  std::size_t size = text.size() + 4;
  for (const FileRef& file : files) size += file.Path.size() + Sha256Digest::kHexDigits + kQuotesAndSeparators;
  text.reserve(size);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += ',';
    AppendQuoted(text, files[i].Path);
    text += ':';
    if (files[i].Digest == nullptr) {
      AppendQuoted(text, files[i].Sha256);
      continue;
    }
    text += '"';
    std::size_t at = text.size();
    text.resize(at + Sha256Digest::kHexDigits);
    // The address is taken after the resize, which may move the buffer. The digits go straight
    // into the text, without a temporary string.
    files[i].Digest->WriteHex(text.data() + at);
    text += '"';
  }
  text += "}}\n";
  return text;
}

void InstallState::Write(const std::filesystem::path& dir, const std::optional<std::string>& version,
                         const FileMap& files, StateDurability durability) {
  WriteText(dir, Text(version, files), durability);
}

void InstallState::WriteText(const std::filesystem::path& dir, std::string_view text, StateDurability durability) {
  // Has to come before the replacement: the new state must not reach the disk ahead of the files
  // it names.
  if (durability == StateDurability::FlushFirst) platform::FlushFileSystem(dir);
  std::filesystem::path target = dir / kFileName;
  // A fresh random suffix for each write keeps its temporary file apart from one left by an
  // earlier write.
  AtomicFile::ReplaceWithSuffix(target, text, StateTempSuffix());
}

void InstallState::RecordVerified(const std::filesystem::path& dir,
                                  std::span<const std::pair<std::string, std::string>> pairs) {
  std::optional<InstallState> stored = Read(dir);
  // A missing or damaged state counts as empty, so the new file then lists only the accepted
  // pairs.
  FileMap files = stored ? std::move(stored->Files) : FileMap{};
  for (const auto& [path, sha256] : pairs) {
    if (!AssetManifest::IsSafePath(path) || !AssetManifest::IsSha256(sha256)) continue;
    files.insert_or_assign(path, sha256);
  }
  // Written without a version, as these files were recorded outside a full synchronization, and
  // with the default flush, since they may be new.
  Write(dir, std::nullopt, files);
}

std::string InstallState::RoundTripUtcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // system_clock counts from the Unix epoch in UTC, so rounding down to whole days gives the UTC
  // date and leaves the time of day as the remainder.
  auto days = floor<std::chrono::days>(now);
  year_month_day date(days);
  auto sinceMidnight = now - days;
  hh_mm_ss time(floor<seconds>(sinceMidnight));
  // The part below a second in units of 100 ns, cut off rather than rounded: 0.0123456 s is 123456
  // ticks, printed as ".0123456".
  auto ticks =
      duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(sinceMidnight - floor<seconds>(sinceMidnight));
  // Fixed widths with leading zeros give stamps of equal length, which sort as text in time order.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), ticks.count());
}

}  // namespace vellmar
