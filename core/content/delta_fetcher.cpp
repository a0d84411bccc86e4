/*
 * Rebuilds a file from its older version plus ranged requests, in three calls made in this order:
 * fetch the block signature, plan against the file on disk, then fetch by that plan. The last two
 * share one temporary file, whose length must not change between them when the plan resumes it.
 * During the build one thread writes and hashes the pieces in file order while background threads
 * fetch later pieces within a memory window. Bytes are reported as they arrive and taken back on
 * failure, and the result replaces the older file only once size and hash match the entry.
 */
#include "content/delta_fetcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/file_text.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/block_scanner.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "net/http_status_exception.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/read_only_file.h"

namespace vellmar {

namespace {

// Bounds the copy buffer and also how many bytes are read between two checks for cancellation.
constexpr std::size_t kCopyPiece = 1 << 20;
/// Fetched bytes held ahead of the writer for one file.
constexpr std::int64_t kAheadBytes = 8 << 20;
/// The writer starts the write-back of what it wrote each time this much more was written, so
/// that the flush before the state is saved finds little left.
constexpr std::int64_t kWriteBackEvery = 64 << 20;

/// Collects a signature's bytes, stopping as soon as they run past what the object allows.
class SignatureSink : public HttpResponseSink {
 public:
  explicit SignatureSink(std::int64_t limit) : m_limit(limit) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    return m_status == 200;
  }

  // The header is parsed once, when 32 bytes are there: a first piece of 20 bytes is only held
  // against the general limit, and a second of 100 brings 120, enough to learn the exact length.
  bool OnBody(std::string_view piece) override {
    m_bytes.append(piece);
    if (!m_exact && m_bytes.size() >= BlockSignature::kHeaderSize) {
      std::optional<std::int64_t> length = BlockSignature::LengthFromHeader(m_bytes);
      if (!length) return false;
      // The smaller value wins, so a header that announces a huge file cannot raise the limit
      // taken from the manifest entry.
      m_limit = std::min(m_limit, *length);
      m_exact = true;
    }
    // The piece is appended before this test, so the buffer can run past the limit by one piece at
    // most. A body that ends early passes here and is left to the parser.
    return static_cast<std::int64_t>(m_bytes.size()) <= m_limit;
  }

  int Status() const { return m_status; }
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::int64_t m_limit;
  bool m_exact = false;
  int m_status = 0;
  std::string m_bytes;
};

/// Receives one ranged answer into memory; anything but a 206 for exactly the asked range is a fault.
class RangeSink : public HttpResponseSink {
 public:
  RangeSink(const DeltaPlan::Piece& piece, std::string& bytes, const std::function<void(std::int64_t)>& report)
      : m_piece(piece), m_bytes(bytes), m_report(report) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    // Only the start of the range is compared here; the length is checked as the body grows and
    // once more in Check.
    m_ranged = m_status == 206 && StoreTransport::ContentRangeStart(response) == m_piece.Offset;
    if (!m_ranged) m_retryAfter = StoreTransport::RetryAfterOf(response);
    return m_ranged;
  }

  bool OnBody(std::string_view piece) override {
    m_bytes.append(piece);
    // Reported before the length test, so an overrun is counted too and RollBack takes back
    // exactly what was given out.
    m_report(static_cast<std::int64_t>(piece.size()));
    return static_cast<std::int64_t>(m_bytes.size()) <= m_piece.Length;
  }

  /// Raises unless the whole range arrived.
  void Check(const std::string& label) const {
    // A 206 for another range is told apart first, since as a plain status error it would show a
    // success code.
    if (m_status == 206 && !m_ranged) {
      throw Error(ErrorKind::InvalidData, "GET " + label + ": HTTP 206 com outro intervalo");
    }
    if (!m_ranged) throw HttpStatusException(label, m_status, m_retryAfter);
    if (static_cast<std::int64_t>(m_bytes.size()) != m_piece.Length) {
      throw Error(ErrorKind::InvalidData, "GET " + label + ": " + std::to_string(m_bytes.size()) + " bytes em vez de " +
                                              std::to_string(m_piece.Length));
    }
  }

 private:
  const DeltaPlan::Piece& m_piece;
  std::string& m_bytes;
  const std::function<void(std::int64_t)>& m_report;
  int m_status = 0;
  bool m_ranged = false;
  std::optional<std::chrono::milliseconds> m_retryAfter;
};

/// Fetches a plan's fetched pieces on background threads while the writer copies the older
/// file's blocks: in the plan's order, up to DeltaFetcher::kInFlight at once and no more than
/// kAheadBytes ahead of the piece the writer waits for. The first piece is fetched alone, so that
/// a server that answers ranges with whole files sends one.
class RangePrefetch {
 public:
  using FetchPiece = std::function<std::string(std::size_t piece, const std::stop_token& token)>;

  // Lists the fetched pieces and the running sum of their lengths: 1 MiB, 1 MiB and 300 KiB give
  // ends of 0, 1 MiB, 2 MiB and 2 MiB + 300 KiB. The vectors have their final size before the
  // thread starts, because the workers index them without resizing. With nothing to fetch no
  // thread is started, as Work needs at least one piece.
  RangePrefetch(const DeltaPlan& plan, FetchPiece fetch) : m_fetch(std::move(fetch)) {
    std::int64_t total = 0;
    m_ends.push_back(0);
    for (std::size_t i = 0; i < plan.Pieces.size(); ++i) {
      if (plan.Pieces[i].OldOffset != DeltaPlan::kFetch) continue;
      m_pieces.push_back(i);
      m_ends.push_back(total += plan.Pieces[i].Length);
    }
    m_bytes.resize(m_pieces.size());
    if (!m_pieces.empty()) m_thread = std::jthread([this] { Work(); });
  }

  // Work listens to m_stop, not to the thread's own token, so the stop is requested by hand. The
  // join must come before the members go, since the workers use them and the DeltaBuild behind
  // m_fetch.
  ~RangePrefetch() {
    m_stop.request_stop();
    if (m_thread.joinable()) m_thread.join();
  }

  RangePrefetch(const RangePrefetch&) = delete;
  RangePrefetch& operator=(const RangePrefetch&) = delete;

  /// The bytes of plan piece `piece` (the next fetched one); waits for them, raises what the
  /// fetching raised, CancelledError when `cancel` fires.
  std::string Take(std::size_t piece, const std::stop_token& cancel) {
    std::unique_lock lock(m_lock);
    const std::size_t k = m_taken;
    if (k >= m_pieces.size() || m_pieces[k] != piece) {
      throw Error(ErrorKind::InvalidOperation, "peça de delta fora de ordem");
    }
    // m_ended is part of the condition so that the writer also wakes when the workers stopped
    // without storing an error.
    WaitUnlessStopped(lock, m_changed, cancel, [&] { return m_bytes[k].has_value() || m_error || m_ended; });
    ThrowIfCancelled(cancel);
    // Bytes are looked for before the error, so a piece that arrived is still written when a later
    // one failed, which leaves a longer prefix to resume from.
    if (!m_bytes[k]) {
      if (m_error) std::rethrow_exception(m_error);
      throw CancelledError();
    }
    std::string bytes = std::move(*m_bytes[k]);
    m_bytes[k].reset();
    // This shifts the window that Fetch measures from, so the workers waiting there have to be
    // woken.
    ++m_taken;
    m_changed.notify_all();
    return bytes;
  }

 private:
  // Catches everything, because an exception that leaves a thread function ends the process. The
  // handler's lock is released before the second one is taken, and m_ended is set on both paths so
  // that Take does not wait forever.
  void Work() {
    const std::stop_token stop = m_stop.get_token();
    try {
      Fetch(0, stop);
      ParallelFor(m_pieces.size() - 1, DeltaFetcher::kInFlight, stop,
                  [this](std::size_t k, const std::stop_token& token) { Fetch(k + 1, token); });
    } catch (...) {
      std::lock_guard lock(m_lock);
      m_error = std::current_exception();
    }
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }

  void Fetch(std::size_t k, const std::stop_token& token) {
    {
      std::unique_lock lock(m_lock);
      // With pieces of 1 MiB and m_taken at 2, piece 9 ends exactly 8 MiB past the window's start
      // and may go, while piece 10 waits for the next Take. The piece the writer needs next passes
      // whatever its length, so the two sides cannot block each other.
      WaitUnlessStopped(lock, m_changed, token,
                        [&] { return k == m_taken || m_ends[k + 1] - m_ends[m_taken] <= kAheadBytes; });
    }
    ThrowIfCancelled(token);
    // The request runs without the lock, so the other workers and the writer go on meanwhile.
    std::string bytes = m_fetch(m_pieces[k], token);
    std::lock_guard lock(m_lock);
    m_bytes[k] = std::move(bytes);
    m_changed.notify_all();
  }

  FetchPiece m_fetch;
  /// The plan's fetched pieces in order, and the end of each in the fetched bytes (m_ends[k + 1]).
  std::vector<std::size_t> m_pieces;
  std::vector<std::int64_t> m_ends;
  // Guards m_bytes, m_taken, m_error and m_ended; m_pieces and m_ends do not change after the
  // constructor.
  std::mutex m_lock;
  std::condition_variable m_changed;
  // An empty slot is a piece that has not arrived yet or was already taken.
  std::vector<std::optional<std::string>> m_bytes;
  std::size_t m_taken = 0;
  std::exception_ptr m_error;
  bool m_ended = false;
  std::stop_source m_stop;
  std::jthread m_thread;
};

/// One attempt: the open files, the running hash and what was reported.
class DeltaBuild {
 public:
  // Keeps references to its arguments, so they must outlive it. The older file is opened here,
  // before Run touches the temporary one, so a failure to open it leaves an earlier prefix as it
  // was.
  DeltaBuild(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
             const std::filesystem::path& dest, const std::filesystem::path& tmp, const DeltaPlan& plan,
             const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel)
      : m_http(http),
        m_gate(gate),
        m_url(url),
        m_label(label),
        m_tmp(tmp),
        m_plan(plan),
        m_progress(progress),
        m_cancel(cancel),
        m_old(platform::ReadOnlyFile::Open(dest)) {
    if (!m_old) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(dest));
  }

  /// Writes every piece into the temporary file; returns the SHA-256 of the whole new content.
  std::string Run() {
    // The digest covers the whole file, so a resumed prefix must be hashed before any new byte is
    // added.
    if (m_plan.Start > 0) ObjectDownloader::HashInto(m_hash, m_tmp, m_cancel);
    m_out.emplace(platform::OutputFile::Open(
        m_tmp, m_plan.Start > 0 ? platform::OutputFile::Mode::Append : platform::OutputFile::Mode::Truncate));
    RangePrefetch prefetch(m_plan, [this](std::size_t piece, const std::stop_token& token) {
      return FetchPiece(m_plan.Pieces[piece], token);
    });
    // The first fetched piece arrives before anything is written, so that a server that cannot
    // answer ranges leaves no partial file for the plain download to resume.
    std::optional<std::string> first;
    // For copy, fetch, copy, fetch this takes piece 1; the loop below then copies 0, writes the
    // held piece, copies 2 and takes 3. A plan without fetched pieces leaves it empty.
    for (std::size_t i = 0; i < m_plan.Pieces.size() && !first; ++i) {
      if (m_plan.Pieces[i].OldOffset == DeltaPlan::kFetch) first = prefetch.Take(i, m_cancel);
    }
    for (std::size_t i = 0; i < m_plan.Pieces.size(); ++i) {
      if (m_plan.Pieces[i].OldOffset != DeltaPlan::kFetch) {
        Copy(m_plan.Pieces[i]);
      } else if (first) {
        Write(*first);
        first.reset();
      } else {
        Write(prefetch.Take(i, m_cancel));
      }
    }
    // Covers the tail that stayed below kWriteBackEvery. Both files are closed before returning,
    // since the caller measures the temporary one and renames it onto the older one's path while
    // this object still exists.
    m_out->StartWriteBack();
    m_out->Close();
    m_out.reset();
    m_old.reset();
    return m_hash.Final();
  }

  // Run has joined its prefetch threads before this is called, so no report can follow. The
  // exchange leaves zero behind, so a repeated call takes nothing back twice.
  void RollBack() {
    std::int64_t reported = m_reported.exchange(0);
    if (reported != 0 && m_progress) m_progress(-reported);
  }

  std::int64_t Reported() const { return m_reported.load(); }

 private:
  // Runs on the prefetch threads. The end of an HTTP range is inclusive, hence the -1: offset
  // 131072 with length 65536 asks for bytes=131072-196607.
  std::string FetchPiece(const DeltaPlan::Piece& piece, const std::stop_token& token) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(piece.Length));
    // Needs a name because the sink keeps only a reference to it.
    std::function<void(std::int64_t)> report = [this](std::int64_t n) { Report(n); };
    RangeSink sink(piece, bytes, report);
    HttpRequest request{m_url,
                        {"Cache-Control: no-store, no-cache", "Range: bytes=" + std::to_string(piece.Offset) + "-" +
                                                                  std::to_string(piece.Offset + piece.Length - 1)}};
    m_gate.Wait(token);
    m_http.Send(request, sink, token);
    sink.Check(m_label);
    return bytes;
  }

  // Several fetching threads call this at once, hence the atomic counter; the progress receiver
  // can be called concurrently too.
  void Report(std::int64_t bytes) {
    m_reported += bytes;
    if (m_progress && bytes != 0) m_progress(bytes);
  }

  // Copied and fetched bytes both pass through here on the thread of Run, so the hash sees them in
  // file order and m_unflushed needs no lock.
  void Write(std::string_view bytes) {
    m_hash.Update(bytes);
    m_out->Write(bytes);
    m_unflushed += static_cast<std::int64_t>(bytes.size());
    if (m_unflushed < kWriteBackEvery) return;
    m_out->StartWriteBack();
    m_unflushed = 0;
  }

  void Copy(const DeltaPlan::Piece& piece) {
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, piece.Length)));
    for (std::int64_t done = 0; done < piece.Length;) {
      ThrowIfCancelled(m_cancel);
      std::span<char> bytes(buffer.data(),
                            static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, piece.Length - done)));
      // A short read means the older file is now shorter than when it was scanned. A change that
      // keeps its length shows up only in the final hash comparison.
      if (platform::ReadFullyAt(*m_old, static_cast<std::uint64_t>(piece.OldOffset + done), bytes) != bytes.size()) {
        throw Error(ErrorKind::Io, "o arquivo anterior mudou durante a atualização");
      }
      Write(std::string_view(bytes.data(), bytes.size()));
      done += static_cast<std::int64_t>(bytes.size());
    }
  }

  HttpClient& m_http;
  RateGate& m_gate;
  const std::string& m_url;
  const std::string& m_label;
  const std::filesystem::path& m_tmp;
  const DeltaPlan& m_plan;
  const std::function<void(std::int64_t)>& m_progress;
  const std::stop_token& m_cancel;
  std::optional<platform::ReadOnlyFile> m_old;
  std::optional<platform::OutputFile> m_out;
  Sha256 m_hash;
  std::atomic<std::int64_t> m_reported{0};
  std::int64_t m_unflushed = 0;
};

}  // namespace

BlockSignature DeltaFetcher::FetchSignature(HttpClient& http, RateGate& gate, const std::string& url,
                                            const ManifestEntry& entry, const std::stop_token& cancel) {
  SignatureSink sink(BlockSignature::MaxBytesFor(entry.Size));
  StoreTransport::Get(http, gate, url, std::nullopt, cancel, sink);
  // Checked before parsing, because the body of any other status was refused and there are no
  // bytes to parse.
  if (sink.Status() != 200) throw HttpStatusException(url, sink.Status());
  BlockSignature signature = BlockSignature::Parse(sink.Bytes());
  // The plan lays this signature's blocks over entry.Size, so a signature for another size would
  // put pieces in the wrong place.
  if (signature.FileSize != entry.Size) {
    throw Error(ErrorKind::Format, "assinatura de blocos de outro tamanho: " + std::to_string(signature.FileSize));
  }
  return signature;
}

std::optional<DeltaPlan> DeltaFetcher::PlanFor(const BlockSignature& signature, const ManifestEntry& entry,
                                               const std::filesystem::path& dest, const std::stop_token& cancel) {
  std::optional<std::vector<std::int64_t>> offsets = BlockScanner(signature).ScanIfShared(dest, cancel);
  if (!offsets) return std::nullopt;
  bool shares = std::any_of(offsets->begin(), offsets->end(), [](std::int64_t at) { return at >= 0; });
  if (!shares) return std::nullopt;
  std::int64_t have = platform::FileLength(ObjectDownloader::TempOf(dest, entry));
  // For an entry of 1000 bytes, a temporary file of 400 resumes at 400, while one of 0 or of 1000
  // and more starts again from 0.
  std::int64_t start = have > 0 && have < entry.Size ? have : 0;
  return DeltaPlan::Build(*offsets, signature.BlockSize, entry.Size, start);
}

std::int64_t DeltaFetcher::Fetch(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                                 const ManifestEntry& entry, const std::filesystem::path& dest, const DeltaPlan& plan,
                                 const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel) {
  const std::filesystem::path tmp = ObjectDownloader::TempOf(dest, entry);
  std::int64_t have = platform::FileLength(tmp);
  // A plan from 0 accepts a leftover of any length, since Run truncates it; a resuming plan fits
  // only the exact length it was made for.
  if (plan.Size != entry.Size || (plan.Start > 0 && have != plan.Start)) {
    throw Error(ErrorKind::InvalidOperation, "plano de delta desatualizado para " + label);
  }
  DeltaBuild build(http, gate, url, label, dest, tmp, plan, progress, cancel);
  std::string actual;
  try {
    actual = build.Run();
  } catch (...) {
    build.RollBack();
    throw;
  }
  std::int64_t written = platform::FileLength(tmp);
  // A wrong prefix would be hashed in again by each later attempt, so here, unlike after an
  // exception, the temporary file is removed.
  if (written != entry.Size || actual != entry.Sha256) {
    build.RollBack();
    ObjectDownloader::TryDelete(tmp);
    throw Error(ErrorKind::InvalidData,
                "conteúdo não confere em " + label + ": " + std::to_string(written) + " bytes, sha256 " + actual);
  }
  platform::ReplaceByRename(tmp, dest);
  return build.Reported();
}

}  // namespace vellmar
