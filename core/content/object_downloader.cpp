/*
 * Brings one manifest entry to its destination by way of a temporary file next to it, which takes
 * the final name by a rename. Download first looks at what an earlier attempt left there, then
 * picks the cheapest way on: a complete file that only needs its hash checked, ranged requests, or
 * one stream that continues the leading bytes. The single stream runs through Fetch, which lends
 * its hash to a DownloadSink and compares size and SHA-256 before returning, so a mismatch throws
 * ahead of the rename.
 */
#include "content/object_downloader.h"

#include <optional>

#include "base/file_text.h"
#include "base/paths.h"
#include "content/store_transport.h"
#include "platform/file_reads.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/read_only_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kPiece = 65536;

/// Writes one response body into the temporary file while hashing it; stops as soon as more
/// bytes arrived than the entry has.
class DownloadSink : public HttpResponseSink {
 public:
  // Keeps references to everything but `have`, so the arguments must outlive the sink. `hash` must
  // already cover the first `have` bytes of the file.
  DownloadSink(const std::filesystem::path& tmp, const ManifestEntry& entry, Sha256& hash, std::int64_t have,
               const std::function<void(std::int64_t)>& progress)
      : m_tmp(tmp), m_entry(entry), m_hash(hash), m_have(have), m_progress(progress) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) {
      // The file is not opened on this path, so Received() stays false and earlier bytes remain on
      // disk.
      m_retryAfter = StoreTransport::RetryAfterOf(response);
      return false;
    }
    // Appending is right only if the body starts exactly where the file ends. With 1000 bytes
    // present, a 206 from 1000 resumes; a 200 carries the whole object, so hash and count restart
    // and the file is truncated.
    bool resumes = m_have > 0 && m_status == 206 && StoreTransport::ContentRangeStart(response) == m_have;
    if (!resumes && m_have > 0) {
      m_hash = Sha256();
      m_have = 0;
    }
    m_received = m_have;
    // Resumed bytes count as progress at once; after a restart this is zero and reports nothing.
    Report(m_have);
    m_file.emplace(platform::OutputFile::Open(
        m_tmp, resumes ? platform::OutputFile::Mode::Append : platform::OutputFile::Mode::Truncate));
    return true;
  }

  bool OnBody(std::string_view piece) override {
    m_hash.Update(piece);
    m_file->Write(piece);
    m_received += static_cast<std::int64_t>(piece.size());
    Report(static_cast<std::int64_t>(piece.size()));
    // The piece that crosses the limit is already written and counted: for a size of 100, two
    // pieces of 60 stop at 120, and Fetch then sees the wrong size.
    return m_received <= m_entry.Size;
  }

  /// Closes the file, first asking the system to start writing it out unless told otherwise.
  void Finish(ObjectDownloader::WriteOut writeOut) {
    if (!m_file) return;
    if (writeOut == ObjectDownloader::WriteOut::Start) m_file->StartWriteBack();
    m_file->Close();
  }

  // Takes back the sum reported so far, so a retry does not count bytes twice. Zeroing the sum
  // makes a second call harmless.
  void RollBack() {
    if (m_reported != 0 && m_progress) m_progress(-m_reported);
    m_reported = 0;
  }

  int Status() const { return m_status; }
  bool Received() const { return m_file.has_value(); }
  std::int64_t ReceivedBytes() const { return m_received; }
  std::optional<std::chrono::milliseconds> RetryAfter() const { return m_retryAfter; }

 private:
  void Report(std::int64_t bytes) {
    m_reported += bytes;
    if (m_progress && bytes != 0) m_progress(bytes);
  }

  const std::filesystem::path& m_tmp;
  const ManifestEntry& m_entry;
  Sha256& m_hash;
  std::int64_t m_have;
  const std::function<void(std::int64_t)>& m_progress;
  std::optional<platform::OutputFile> m_file;
  std::int64_t m_received = 0;
  std::int64_t m_reported = 0;
  int m_status = 0;
  std::optional<std::chrono::milliseconds> m_retryAfter;
};

}  // namespace

// The hash digits tie leftovers to one object: another version of the same file gets another
// temporary name and never resumes from these bytes.
std::filesystem::path ObjectDownloader::TempOf(const std::filesystem::path& dest, const ManifestEntry& entry) {
  std::filesystem::path tmp = dest;
  tmp += PathFromUtf8(".zd-tmp-" + entry.Sha256.Hex().substr(0, 12));
  return tmp;
}

void ObjectDownloader::TryDelete(const std::filesystem::path& path) {
  std::error_code ignored;
  platform::Remove(path, ignored);
}

std::string ObjectDownloader::HashFileAsync(const std::filesystem::path& path, const std::stop_token& cancel) {
  return platform::HashFile(path, cancel).Sha256;
}

void ObjectDownloader::HashInto(Sha256& hash, const std::filesystem::path& path, const std::stop_token& cancel) {
  std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(path);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  std::vector<char> buffer(kPiece);
  for (std::uint64_t offset = 0;;) {
    ThrowIfCancelled(cancel);
    std::size_t got = in->ReadAt(offset, buffer);
    if (got == 0) break;
    hash.Update(buffer.data(), got);
    offset += got;
  }
}

void ObjectDownloader::Download(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                                const ManifestEntry& entry, const std::filesystem::path& dest,
                                const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
                                WriteOut writeOut, Place place, const RangedDownload::Settings& ranges) {
  // For any other place, neither the folder is created nor leftovers looked for; the folder must
  // exist already.
  if (place == Place::Unknown) platform::CreateDirectories(dest.parent_path());
  const std::filesystem::path tmp = TempOf(dest, entry);
  PartialFile partial = place == Place::Unknown ? RangeRecord::Inspect(tmp, entry.Size) : PartialFile{};
  if (partial.OneStream) {
    // Ranged answers of this object brought wrong bytes: a single answer from byte 0 is the way left.
    TryDelete(tmp);
    Fetch(http, gate, url, label, entry, tmp, 0, progress, cancel, writeOut);
    platform::ReplaceByRename(tmp, dest);
    RangeRecord::Forget(tmp);
    return;
  }
  // Length alone proves nothing, since a file with holes can have its full length.
  if (partial.Covered() == entry.Size && partial.Length == entry.Size) {
    if (HashFileAsync(tmp, cancel) == entry.Sha256) {
      if (progress && entry.Size > 0) progress(entry.Size);
      platform::ReplaceByRename(tmp, dest);
      RangeRecord::Forget(tmp);
      return;
    }
    partial.Ranges.clear();
  }
  if (partial.Length >= 0 && partial.Covered() == 0) {
    RangeRecord::Forget(tmp);
    TryDelete(tmp);
  }

  // Bytes beyond the first hole are kept only by ranged requests, whatever their number.
  RangedDownload ranged(http, gate, ranges);
  // With bytes 0-99 and 200-299 present, 200 are covered but the prefix is 100, so one stream
  // would have to fetch the last 100 again.
  const bool holes = partial.Covered() > partial.Prefix();
  const bool split = entry.Size > 0 && (holes || ranged.Worthwhile(entry.Size - partial.Covered()));
  if (split && ranged.Run(url, label, entry, tmp, partial.Ranges, progress, cancel, writeOut == WriteOut::Start) ==
                   RangedDownload::Outcome::Done) {
    platform::ReplaceByRename(tmp, dest);
    RangeRecord::Forget(tmp);
    return;
  }

  // One stream appends to what lies before the first hole; the rest of the file goes first, and
  // a file that cannot be cut back is started over.
  std::int64_t have = partial.Prefix();
  // Appending writes at the end of the file, so the end must be moved back to the first hole.
  if (partial.Length > have && !CutBack(tmp, have)) {
    TryDelete(tmp);
    have = 0;
  }
  if (split || place == Place::Unknown) RangeRecord::Forget(tmp);
  Fetch(http, gate, url, label, entry, tmp, have, progress, cancel, writeOut);
  platform::ReplaceByRename(tmp, dest);
}

bool ObjectDownloader::CutBack(const std::filesystem::path& tmp, std::int64_t length) {
  std::error_code error;
  platform::ResizeFile(tmp, static_cast<std::uintmax_t>(length), error);
  return !error;
}

void ObjectDownloader::Fetch(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                             const ManifestEntry& entry, const std::filesystem::path& tmp, std::int64_t have,
                             const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
                             WriteOut writeOut) {
  Sha256 hash;
  // The final digest covers the whole file, so bytes already on disk go in before the body.
  if (have > 0) HashInto(hash, tmp, cancel);
  DownloadSink sink(tmp, entry, hash, have, progress);
  try {
    StoreTransport::Get(http, gate, url, have, cancel, sink);
    // The server has nothing from this offset on; without the leftover, the next attempt asks from
    // byte 0.
    if (sink.Status() == 416) TryDelete(tmp);
    if (!sink.Received()) throw HttpStatusException(label, sink.Status(), sink.RetryAfter());
    sink.Finish(writeOut);
  } catch (...) {
    // Progress is undone but the received bytes stay on disk, where a later call can resume them
    // and report them anew.
    sink.RollBack();
    throw;
  }

  std::string actual = hash.Final();
  if (sink.ReceivedBytes() != entry.Size || actual != entry.Sha256) {
    sink.RollBack();
    // Wrong bytes must not remain, or the next attempt would build on them.
    TryDelete(tmp);
    throw Error(ErrorKind::InvalidData, "conteúdo não confere em " + label + ": " +
                                            std::to_string(sink.ReceivedBytes()) + " bytes, sha256 " + actual);
  }
}

}  // namespace vellmar
