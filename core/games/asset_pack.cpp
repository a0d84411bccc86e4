#include "games/asset_pack.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <regex>

#include "base/cancellation.h"
#include "base/checked_math.h"
#include "base/json.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "net/rate_gate.h"
#include "platform/output_file.h"

namespace vellmar {

namespace {

constexpr auto kIndexLimit = std::chrono::seconds(30);
constexpr std::size_t kMaxIndexBytes = 16u << 20;
constexpr std::size_t kPiece = 65536;
constexpr int kCounters = 16;
constexpr std::int32_t kIndexRetries = 2;
constexpr std::int64_t kReportEveryMs = 99;
constexpr int kWriters = 8;
constexpr std::int64_t kSmallEntry = 1 << 20;
constexpr std::size_t kBatchFiles = 128;
constexpr std::size_t kBatchBytes = 4u << 20;

[[noreturn]] void Refuse(const std::string& message) { throw Error(ErrorKind::Format, "assets-pack: " + message); }

const JsonValue* Member(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.FindIgnoreCase(name);
  return value && !value->IsNull() ? value : nullptr;
}

std::string TextOf(const JsonValue& object, std::string_view name) {
  const JsonValue* value = Member(object, name);
  if (!value) return "";
  if (!value->IsString()) Refuse(std::string(name) + " não é um texto");
  return value->Text();
}

template <typename Int>
Int IntegerOf(const JsonValue& object, std::string_view name) {
  const JsonValue* value = Member(object, name);
  if (!value) return 0;
  std::optional<Int> number;
  if constexpr (sizeof(Int) == 4) {
    number = value->ToInt32();
  } else {
    number = value->ToInt64();
  }
  if (!number) Refuse(std::string(name) + " não é um número inteiro");
  return *number;
}

bool IsLowerSha256(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AssetPackPart PartOf(const JsonValue& item) {
  if (!item.IsObject() && !item.IsNull()) Refuse("parte não é um objeto");
  AssetPackPart part;
  if (item.IsObject()) {
    part.Name = TextOf(item, "name");
    part.Size = IntegerOf<std::int64_t>(item, "size");
    part.Sha256 = TextOf(item, "sha256");
    part.Files = IntegerOf<std::int32_t>(item, "files");
    part.Bytes = IntegerOf<std::int64_t>(item, "bytes");
  }
  if (!AssetManifest::IsSafePath(part.Name) || !part.Name.ends_with(".zip")) {
    Refuse("nome de parte inseguro \"" + part.Name + "\"");
  }
  if (part.Size <= 0 || !IsLowerSha256(part.Sha256)) Refuse("parte ruim " + part.Name);
  return part;
}

/// Collects the index body, refusing documents that no index could need.
class IndexSink : public HttpResponseSink {
 public:
  bool OnResponse(const HttpResponse& response) override {
    m_response = response;
    return response.Status >= 200 && response.Status <= 299;
  }
  bool OnBody(std::string_view piece) override {
    if (m_body.size() + piece.size() > kMaxIndexBytes) {
      throw Error(ErrorKind::InvalidData, "assets-pack: índice com mais de 16 MB");
    }
    m_body.append(piece);
    return true;
  }
  const HttpResponse& Response() const { return m_response; }
  const std::string& Body() const { return m_body; }

 private:
  HttpResponse m_response;
  std::string m_body;
};

/// Owns an archive opened for reading.
class ZipReader {
 public:
  explicit ZipReader(const std::filesystem::path& path) : m_label(PathToUtf8(path.filename())) {
    int code = 0;
    m_archive = zip_open(PathToUtf8(path).c_str(), ZIP_RDONLY, &code);
    if (!m_archive) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      std::string message = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw Error(ErrorKind::InvalidData, "zip ilegível " + m_label + ": " + message);
    }
  }
  ~ZipReader() { zip_discard(m_archive); }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  zip_t* Archive() const { return m_archive; }

  [[noreturn]] void Fail(zip_error_t* error) const {
    throw Error(ErrorKind::InvalidData, "zip corrompido " + m_label + ": " + zip_error_strerror(error));
  }

 private:
  std::string m_label;
  zip_t* m_archive = nullptr;
};

/// One entry's bytes, read raw from the archive and inflated here. libzip's own decoding would
/// also check a CRC-32 over every byte, which the SHA-256 of the manifest makes redundant.
class ZipEntry {
 public:
  ZipEntry(const ZipReader& reader, zip_uint64_t index, std::uint16_t method)
      : m_reader(reader), m_deflated(method == ZIP_CM_DEFLATE) {
    m_file = zip_fopen_index(reader.Archive(), index, ZIP_FL_COMPRESSED);
    if (!m_file) reader.Fail(zip_get_error(reader.Archive()));
    if (m_deflated) {
      m_input.resize(kPiece);
      if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) throw Error(ErrorKind::InvalidData, "zlib: inflateInit2");
    }
  }
  ~ZipEntry() {
    if (m_deflated) inflateEnd(&m_stream);
    zip_fclose(m_file);
  }
  ZipEntry(const ZipEntry&) = delete;
  ZipEntry& operator=(const ZipEntry&) = delete;

  /// Up to `size` bytes of the entry's content; 0 at its end. Damaged data raises InvalidData.
  std::size_t Read(char* buffer, std::size_t size) {
    if (!m_deflated) return ReadRaw(buffer, size);
    if (m_ended) return 0;
    m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
    m_stream.avail_out = static_cast<uInt>(size);
    while (m_stream.avail_out == size) {
      // The last compressed bytes may still hold more output than one call takes: the inflater
      // gets to run on without input before the data counts as cut short.
      if (m_stream.avail_in == 0 && !m_inputEnded) {
        std::size_t count = ReadRaw(m_input.data(), m_input.size());
        m_inputEnded = count == 0;
        m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
        m_stream.avail_in = static_cast<uInt>(count);
      }
      int status = inflate(&m_stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        m_ended = true;
        break;
      }
      if (status == Z_BUF_ERROR && m_inputEnded) {
        throw Error(ErrorKind::InvalidData, "zip corrompido: dados comprimidos incompletos");
      }
      if (status != Z_OK && status != Z_BUF_ERROR) {
        throw Error(ErrorKind::InvalidData, "zip corrompido: dados comprimidos inválidos");
      }
    }
    return size - m_stream.avail_out;
  }

 private:
  std::size_t ReadRaw(char* buffer, std::size_t size) {
    zip_int64_t count = zip_fread(m_file, buffer, size);
    if (count < 0) m_reader.Fail(zip_file_get_error(m_file));
    return static_cast<std::size_t>(count);
  }

  const ZipReader& m_reader;
  const bool m_deflated;
  zip_file_t* m_file = nullptr;
  z_stream m_stream{};
  std::vector<char> m_input;
  bool m_ended = false;
  bool m_inputEnded = false;
};

/// Streams one entry into `tmp`, hashing the same bytes; true when it holds exactly `entry`.
bool WriteEntry(ZipEntry& source, const std::filesystem::path& tmp, const ManifestEntry& entry,
                const std::stop_token& cancel) {
  platform::OutputFile out = platform::OutputFile::Open(tmp, platform::OutputFile::Mode::Truncate);
  Sha256 hash;
  std::vector<char> buffer(kPiece);
  std::int64_t total = 0;
  for (;;) {
    ThrowIfCancelled(cancel);
    std::size_t count = source.Read(buffer.data(), buffer.size());
    if (count == 0) break;
    total += static_cast<std::int64_t>(count);
    // An entry that inflates beyond its promised size is refused without writing the rest.
    if (total > entry.Size) break;
    std::string_view piece(buffer.data(), count);
    hash.Update(piece);
    out.Write(piece);
  }
  out.StartWriteBack();
  out.Close();
  return total == entry.Size && hash.Final() == entry.Sha256;
}

std::int64_t FileLength(const std::filesystem::path& path) {
  // file_size fails for anything but a regular file (or a link to one).
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

/// An entry that passed the name, manifest, size and player checks and whose file is missing.
struct Candidate {
  zip_uint64_t Index = 0;
  std::uint16_t Method = ZIP_CM_STORE;
  std::string Name;
  const ManifestEntry* Entry = nullptr;
  std::filesystem::path Dest;
  std::filesystem::path Temp;
};

/// The name an entry is written to before it is moved onto `dest`: the extraction suffix, made
/// longer while the manifest lists that name as a file of its own.
std::filesystem::path ExtractTempOf(const std::filesystem::path& dest, const std::string& name,
                                    const AssetManifest& manifest) {
  std::string suffix(AssetPack::kExtractSuffix);
  for (int n = 1; manifest.Files().contains(name + suffix); ++n) {
    suffix = std::string(AssetPack::kExtractSuffix) + "-" + std::to_string(n);
  }
  std::filesystem::path temp = dest;
  temp += PathFromUtf8(suffix);
  return temp;
}

std::optional<Candidate> CandidateOf(const ZipReader& reader, zip_uint64_t index, const std::filesystem::path& dir,
                                     const AssetManifest& manifest,
                                     const std::function<bool(std::string_view)>& isPlayerPath) {
  const char* raw = zip_get_name(reader.Archive(), index, 0);
  if (!raw) reader.Fail(zip_get_error(reader.Archive()));
  std::string name = raw;
  if (name.ends_with("/") || !AssetManifest::IsSafePath(name)) return std::nullopt;
  auto listed = manifest.Files().find(name);
  if (listed == manifest.Files().end()) return std::nullopt;
  zip_stat_t stat;
  if (zip_stat_index(reader.Archive(), index, 0, &stat) != 0) reader.Fail(zip_get_error(reader.Archive()));
  if (!(stat.valid & ZIP_STAT_SIZE) || static_cast<std::int64_t>(stat.size) != listed->second.Size) {
    return std::nullopt;
  }
  // Only stored and deflated entries without encryption are ours to read.
  if (!(stat.valid & ZIP_STAT_COMP_METHOD) || !(stat.valid & ZIP_STAT_COMP_SIZE)) return std::nullopt;
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) return std::nullopt;
  if (stat.comp_method == ZIP_CM_STORE) {
    if (stat.comp_size != stat.size) return std::nullopt;
  } else if (stat.comp_method != ZIP_CM_DEFLATE) {
    return std::nullopt;
  }
  if (isPlayerPath && isPlayerPath(name)) return std::nullopt;
  std::filesystem::path dest = dir / PathFromUtf8(name);
  if (FileLength(dest) == listed->second.Size) return std::nullopt;
  std::filesystem::path temp = ExtractTempOf(dest, name, manifest);
  Candidate candidate{index, static_cast<std::uint16_t>(stat.comp_method), std::move(name), &listed->second, {}, {}};
  candidate.Dest = std::move(dest);
  candidate.Temp = std::move(temp);
  return candidate;
}

/// Writes one candidate through its temporary name; true when it now holds the manifest's bytes.
bool WriteCandidate(const ZipReader& reader, const Candidate& candidate, const std::stop_token& cancel) {
  ZipEntry source(reader, candidate.Index, candidate.Method);
  const std::filesystem::path& tmp = candidate.Temp;
  bool matches = false;
  try {
    matches = WriteEntry(source, tmp, *candidate.Entry, cancel);
    if (matches) std::filesystem::rename(tmp, candidate.Dest);
  } catch (...) {
    AssetSync::TryDelete(tmp);
    throw;
  }
  if (!matches) AssetSync::TryDelete(tmp);
  return matches;
}

/// A small entry read into memory, to be written by one of the part's writers.
struct Loaded {
  const Candidate* Item = nullptr;
  std::string Bytes;
};

/// The whole entry, or one byte more than the manifest's size when it holds more.
std::string ReadSmall(ZipEntry& source, std::int64_t size, const std::stop_token& cancel) {
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ThrowIfCancelled(cancel);
    std::size_t count = source.Read(bytes.data() + filled, bytes.size() - filled);
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

/// Writes a loaded entry through its temporary name when its bytes are the manifest's.
bool WriteLoaded(const Loaded& loaded, const std::stop_token& cancel) {
  const ManifestEntry& entry = *loaded.Item->Entry;
  if (static_cast<std::int64_t>(loaded.Bytes.size()) != entry.Size || Sha256::Of(loaded.Bytes) != entry.Sha256) {
    return false;
  }
  ThrowIfCancelled(cancel);
  const std::filesystem::path& tmp = loaded.Item->Temp;
  try {
    platform::OutputFile out = platform::OutputFile::Open(tmp, platform::OutputFile::Mode::Truncate);
    out.Write(loaded.Bytes);
    out.StartWriteBack();
    out.Close();
    std::filesystem::rename(tmp, loaded.Item->Dest);
  } catch (...) {
    AssetSync::TryDelete(tmp);
    throw;
  }
  return true;
}

std::string OneDecimal(double value) { return WithOneDecimal(value); }

/// One seeding run once the pack was chosen: the shared counters and the part workers.
class PackRun {
 public:
  PackRun(const PackOptions& options, const AssetPackIndex& index, HttpClient& http, const LogSink& log,
          std::filesystem::path dir)
      : m_options(options),
        m_index(index),
        m_http(http),
        m_log(log),
        m_dir(std::move(dir)),
        m_packDir(m_dir / AssetPack::kPackFolder),
        m_base(AssetPack::FolderOf(options.IndexUrl)),
        m_gate(0) {
    for (const auto& part : index.Parts) {
      m_total += part.Size;
      m_totalFiles += part.Files;
    }
  }

  std::int64_t Total() const { return m_total; }
  std::int32_t TotalFiles() const { return m_totalFiles; }

  PackResult Run() {
    std::filesystem::create_directories(m_packDir);
    Report(true);
    std::exception_ptr failure;
    try {
      ParallelFor(m_index.Parts.size(), std::max(1, m_options.Concurrency), m_options.Cancel,
                  [&](std::size_t i, const std::stop_token&) { RunPart(m_index.Parts[i]); });
    } catch (...) {
      failure = std::current_exception();
    }
    Record();
    if (failure) std::rethrow_exception(failure);
    if (m_failed == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(m_packDir, ignored);
    }
    std::string note = "pacote " + m_index.Version + ": " + std::to_string(m_extracted.load()) +
                       " arquivos extraídos, " + Mb(m_downloaded.load()) + ", " + OneDecimal(ElapsedMs() / 1000.0) +
                       " s";
    if (m_failed > 0) note += ", " + std::to_string(m_failed.load()) + " partes falharam";
    m_log(note);
    return PackResult{
        .Used = true, .Extracted = m_extracted, .DownloadedBytes = m_downloaded, .FailedParts = m_failed, .Note = note};
  }

 private:
  void RunPart(const AssetPackPart& part) {
    std::string local = part.Name;
    std::replace(local.begin(), local.end(), '/', '_');
    const std::filesystem::path zip = m_packDir / PathFromUtf8(local);
    try {
      FetchPart(part, zip);
      m_extracted +=
          AssetPack::Extract(zip, m_dir, m_options.Manifest, m_verified, m_options.Cancel, m_options.IsPlayerPath);
      AssetPack::TryDelete(zip);
    } catch (const std::exception& error) {
      if (m_options.Cancel.stop_requested()) throw;
      ++m_failed;
      m_log("pacote: FALHOU " + part.Name + ": " + AssetSync::ErrorText(error));
    }
    m_filesDone += part.Files;
    Report(true);
  }

  void FetchPart(const AssetPackPart& part, const std::filesystem::path& zip) {
    const ManifestEntry expected{part.Size, part.Sha256};
    if (FileLength(zip) == part.Size && AssetSync::HashFileAsync(zip, m_options.Cancel) == part.Sha256) {
      m_downloaded += part.Size;
      return;
    }
    const std::string url = m_base + AssetManifest::FlatKey(part.Name);
    AssetSync::WithRetry(
        [&] {
          AssetSync::Download(
              m_http, m_gate, url, part.Name, expected, zip,
              [this](std::int64_t bytes) {
                m_downloaded += bytes;
                Report(false);
              },
              m_options.Cancel, AssetSync::WriteOut::Lazy);
          return true;
        },
        m_options.Retries, m_options.RetryDelayMs,
        [&](const std::exception& error, std::int32_t n) {
          m_log("pacote: tentativa " + std::to_string(n) + "/" + std::to_string(m_options.Retries) + " " + part.Name +
                ": " + AssetSync::ErrorText(error));
        },
        m_options.Cancel);
  }

  void Record() {
    if (m_verified.Empty()) return;
    try {
      AssetSync::RecordVerified(m_dir, m_verified.Pairs());
    } catch (const std::exception& error) {
      m_log("pacote: falha ao salvar o estado: " + AssetSync::ErrorText(error));
    }
  }

  std::int64_t ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
  }

  void Report(bool force) {
    std::int64_t now = ElapsedMs();
    std::int64_t last = m_lastReport.load();
    do {
      if (!force && now - last <= kReportEveryMs) return;
    } while (!m_lastReport.compare_exchange_weak(last, now));
    if (!m_options.OnProgress) return;
    m_options.OnProgress(SyncProgress{"download", m_options.Manifest.Version(), m_totalFiles, m_filesDone.load(), 0,
                                      m_total, m_downloaded.load()});
  }

  const PackOptions& m_options;
  const AssetPackIndex& m_index;
  HttpClient& m_http;
  const LogSink& m_log;
  const std::filesystem::path m_dir;
  const std::filesystem::path m_packDir;
  const std::string m_base;
  RateGate m_gate;
  std::int64_t m_total = 0;
  std::int32_t m_totalFiles = 0;
  std::atomic<std::int64_t> m_downloaded{0};
  std::atomic<std::int32_t> m_filesDone{0};
  std::atomic<std::int32_t> m_extracted{0};
  std::atomic<std::int32_t> m_failed{0};
  std::atomic<std::int64_t> m_lastReport{-1000};
  VerifiedFiles m_verified;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

PackResult NotUsed(std::string note) { return PackResult{.Used = false, .Note = std::move(note)}; }

}  // namespace

std::string PackResult::ToString() const {
  return fmt::format("PackResult {{ Used = {}, Extracted = {}, DownloadedBytes = {}, FailedParts = {}, Note = {} }}",
                     Used, Extracted, DownloadedBytes, FailedParts, Note);
}

bool VerifiedFiles::Claim(const std::string& path) {
  std::lock_guard lock(m_lock);
  return m_claimed.insert(ToLowerAscii(path)).second;
}

void VerifiedFiles::Add(const std::string& path, const ManifestEntry& entry) {
  std::lock_guard lock(m_lock);
  m_files[path] = entry;
}

bool VerifiedFiles::Empty() const {
  std::lock_guard lock(m_lock);
  return m_files.empty();
}

std::vector<std::pair<std::string, std::string>> VerifiedFiles::Pairs() const {
  std::lock_guard lock(m_lock);
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(m_files.size());
  for (const auto& [path, entry] : m_files) pairs.emplace_back(path, entry.Sha256);
  return pairs;
}

std::string AssetPack::FolderOf(const std::string& url) {
  static const std::regex absolute(R"(^[Hh][Tt][Tt][Pp][Ss]?://[^/?#\s]+(/[^\s]*)?$)");
  if (!std::regex_match(url, absolute)) {
    throw Error(ErrorKind::Argument, "assets-pack: endereço do índice não é absoluto: " + url);
  }
  std::string base = url.substr(0, url.find_first_of("?#"));
  std::size_t authority = base.find("//") + 2;
  std::size_t slash = base.rfind('/');
  if (slash == std::string::npos || slash < authority) return base + "/";
  return base.substr(0, slash + 1);
}

AssetPackIndex AssetPack::ParseIndex(std::string_view json) {
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  if (root.IsNull()) Refuse("vazio");
  if (!root.IsObject()) Refuse("o índice não é um objeto");
  AssetPackIndex index;
  index.Format = IntegerOf<std::int32_t>(root, "format");
  if (index.Format != AssetPackIndex::kFormat) {
    Refuse("formato " + std::to_string(index.Format) + " (este launcher lê o " +
           std::to_string(AssetPackIndex::kFormat) + ")");
  }
  index.Version = TextOf(root, "version");
  AssetManifest::AssertVersion(index.Version);
  index.Created = TextOf(root, "created");
  index.Files = IntegerOf<std::int32_t>(root, "files");
  index.Bytes = IntegerOf<std::int64_t>(root, "bytes");
  const JsonValue* parts = Member(root, "parts");
  if (parts && !parts->IsArray()) Refuse("parts não é uma lista");
  if (!parts || parts->Items().empty()) Refuse("sem partes");
  std::int64_t bytes = 0;
  std::int32_t files = 0;
  for (const auto& item : parts->Items()) {
    index.Parts.push_back(PartOf(item));
    std::optional<std::int64_t> moreBytes = CheckedAdd(bytes, index.Parts.back().Size);
    if (!moreBytes) Refuse("tamanho total grande demais");
    std::optional<std::int32_t> moreFiles = CheckedAdd(files, index.Parts.back().Files);
    if (!moreFiles) Refuse("total de arquivos grande demais");
    bytes = *moreBytes;
    files = *moreFiles;
  }
  return index;
}

AssetPackIndex AssetPack::FetchIndexAsync(const std::string& indexUri, HttpClient& http,
                                          const std::stop_token& cancel) {
  LinkedStopSource limit(cancel, kIndexLimit);
  IndexSink sink;
  try {
    http.Send(HttpRequest{indexUri, {"Cache-Control: no-store, no-cache"}}, sink, limit.Token());
  } catch (const CancelledError&) {
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::Cancelled, "GET assets-pack.json: sem resposta em 30 s");
    }
    throw;
  }
  int status = sink.Response().Status;
  if (status == 403 || status == 404) throw Error(ErrorKind::NotFound, indexUri + ": HTTP " + std::to_string(status));
  if (status < 200 || status > 299) {
    throw HttpStatusException("assets-pack.json", status, AssetSync::RetryAfterOf(sink.Response()));
  }
  return ParseIndex(sink.Body());
}

std::int32_t AssetPack::CountMissing(const std::filesystem::path& dir, const AssetManifest& manifest) {
  std::vector<const std::pair<const std::string, ManifestEntry>*> entries;
  entries.reserve(manifest.Files().size());
  for (const auto& item : manifest.Files()) entries.push_back(&item);
  std::atomic<std::int32_t> missing{0};
  ParallelFor(entries.size(), kCounters, {}, [&](std::size_t i, const std::stop_token&) {
    if (FileLength(dir / PathFromUtf8(entries[i]->first)) != entries[i]->second.Size) ++missing;
  });
  return missing;
}

std::int32_t AssetPack::Extract(const std::filesystem::path& zipPath, const std::filesystem::path& dir,
                                const AssetManifest& manifest, VerifiedFiles& verified, const std::stop_token& cancel,
                                const std::function<bool(std::string_view)>& isPlayerPath) {
  // Names are checked and claimed before anything is written, then the entries are read in archive
  // order. One reader per part: libzip converts every entry's time stamp on each open, which costs
  // more than a second reader would gain.
  std::vector<Candidate> candidates;
  ZipReader reader(zipPath);
  zip_int64_t count = zip_get_num_entries(reader.Archive(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ThrowIfCancelled(cancel);
    std::optional<Candidate> candidate = CandidateOf(reader, static_cast<zip_uint64_t>(i), dir, manifest, isPlayerPath);
    // One writer per destination: a name that another entry or part already took is left alone.
    if (!candidate || !verified.Claim(candidate->Name)) continue;
    candidates.push_back(std::move(*candidate));
  }
  // Small files cost more in creating, closing and renaming than in bytes: the part's reader loads
  // them in batches that several writers put in place at once. Large ones are streamed.
  std::atomic<std::int32_t> written{0};
  std::vector<Loaded> batch;
  std::size_t batchBytes = 0;
  auto flush = [&] {
    ParallelFor(batch.size(), kWriters, cancel, [&](std::size_t i, const std::stop_token& token) {
      if (!WriteLoaded(batch[i], token)) return;
      verified.Add(batch[i].Item->Name, *batch[i].Item->Entry);
      ++written;
    });
    batch.clear();
    batchBytes = 0;
  };
  std::filesystem::path madeFolder;
  for (const auto& candidate : candidates) {
    std::filesystem::path folder = candidate.Dest.parent_path();
    if (folder != madeFolder) {
      std::filesystem::create_directories(folder);
      madeFolder = folder;
    }
    if (candidate.Entry->Size > kSmallEntry) {
      flush();
      if (!WriteCandidate(reader, candidate, cancel)) continue;
      verified.Add(candidate.Name, *candidate.Entry);
      ++written;
      continue;
    }
    ZipEntry source(reader, candidate.Index, candidate.Method);
    batch.push_back({&candidate, ReadSmall(source, candidate.Entry->Size, cancel)});
    batchBytes += batch.back().Bytes.size();
    if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes) flush();
  }
  flush();
  return written;
}

PackResult AssetPack::SeedAsync(const PackOptions& options) {
  const std::filesystem::path dir = std::filesystem::absolute(options.Dir);
  const LogSink log = options.Log ? options.Log : [](const std::string&) {};
  FolderOf(options.IndexUrl);

  std::int32_t missing = CountMissing(dir, options.Manifest);
  if (missing < options.MinMissing) {
    return NotUsed(std::to_string(missing) + " arquivos faltando (pacote a partir de " +
                   std::to_string(options.MinMissing) + ")");
  }
  std::shared_ptr<HttpClient> http =
      options.Http ? options.Http
                   : AssetSync::CreateHttpClient(std::max(1, options.Concurrency), options.ClientOptions);

  AssetPackIndex index;
  try {
    index = AssetSync::WithRetry(
        [&] { return FetchIndexAsync(options.IndexUrl, *http, options.Cancel); }, kIndexRetries, options.RetryDelayMs,
        [&](const std::exception& error, std::int32_t n) {
          log("pacote: índice, tentativa " + std::to_string(n) + ": " + AssetSync::ErrorText(error));
        },
        options.Cancel);
  } catch (const std::exception& error) {
    if (options.Cancel.stop_requested()) throw;
    return NotUsed("sem pacote (" + AssetSync::ErrorText(error) + ")");
  }

  const std::string& pv = index.Version;
  const std::string& mv = options.Manifest.Version();
  if (options.SameVersionOnly && pv != mv) {
    return NotUsed("pacote " + pv + " diferente do manifest " + mv + ": arquivo por arquivo");
  }
  if (pv != mv) {
    std::optional<InstallState> state = AssetSync::ReadState(dir);
    if (state && !state->Files.empty()) {
      return NotUsed("pacote " + pv + " atrás do manifest " + mv + " e já há " + std::to_string(state->Files.size()) +
                     " arquivos instalados: só o patch");
    }
  }

  PackRun run(options, index, *http, log, dir);
  log("pacote " + pv + " (" + std::to_string(index.Parts.size()) + " partes, " + std::to_string(run.TotalFiles()) +
      " arquivos, " + Mb(run.Total()) + ") para " + std::to_string(missing) + " arquivos faltando do manifest " + mv);
  return run.Run();
}

}  // namespace vellmar
