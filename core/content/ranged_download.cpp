#include "content/ranged_download.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "net/http_status_exception.h"
#include "platform/random_access_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kHashBlock = 1 << 20;
/// Arrivals between two wake-ups of the hashing thread.
constexpr std::int64_t kWakeBytes = 256 << 10;

/// START and END + 1 of a Content-Range "bytes START-END/TOTAL"; none when absent or malformed.
std::optional<ByteRange> ContentRangeOf(const HttpResponse& response) {
  auto bounds = StoreTransport::ContentRangeBounds(response);
  if (!bounds) return std::nullopt;
  return ByteRange{bounds->first, bounds->second};
}

std::string RangeText(std::int64_t start, std::int64_t end) {
  return std::to_string(start) + "-" + std::to_string(end - 1);
}

/// One piece to fetch. Only its stream writes it; `Written` (bytes from its start that are in
/// the file) is read by the hashing thread and for the record.
struct Piece {
  ByteRange Range;
  std::atomic<std::int64_t> Written{0};

  std::int64_t Landed() const { return Range.Start + Written.load(std::memory_order_acquire); }
  bool Complete() const { return Landed() == Range.End; }
};

/// A stretch of the object in file order: bytes the file already held, or a piece to fetch.
struct Segment {
  ByteRange Range;
  Piece* Fetched = nullptr;
};

/// What the streams of one download share.
struct Shared {
  enum class Probe { Waiting, Confirmed, Ignored };

  explicit Shared(const std::vector<ByteRange>& pieces) : Pieces(pieces.size()) {
    for (std::size_t i = 0; i < pieces.size(); ++i) Pieces[i].Range = pieces[i];
  }

  /// Records the first failure and stops every stream; later ones (mostly the stop's own
  /// cancellations) are dropped.
  void Fail(std::exception_ptr error) {
    {
      std::lock_guard lock(Lock);
      if (!Error) Error = std::move(error);
    }
    Stop.request_stop();
    Changed.notify_all();
  }

  /// Wakes the hashing thread; the lock makes sure a check it is making sees the change.
  void Wake() {
    { std::lock_guard lock(Lock); }
    Changed.notify_all();
  }

  std::vector<Piece> Pieces;
  std::mutex Lock;
  std::condition_variable Changed;
  std::size_t Next = 0;
  Probe State = Probe::Waiting;
  std::exception_ptr Error;
  int ErrorStatus = 0;
  std::stop_source Stop;
  std::atomic<std::int64_t> Reported{0};
  std::atomic<std::int64_t> Arrived{0};
};

/// Writes one request's body at its offset within a piece.
class PieceSink : public HttpResponseSink {
 public:
  PieceSink(Shared& shared, platform::RandomAccessFile& file, Piece& piece, bool probe,
            const std::function<void(std::int64_t)>& progress)
      : m_shared(shared), m_file(file), m_piece(piece), m_from(piece.Landed()), m_probe(probe), m_progress(progress) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) {
      m_retryAfter = StoreTransport::RetryAfterOf(response);
      return false;
    }
    m_ranged = m_status == 206 && ContentRangeOf(response) == ByteRange{m_from, m_piece.Range.End};
    if (m_probe) {
      {
        std::lock_guard lock(m_shared.Lock);
        m_shared.State = m_ranged ? Shared::Probe::Confirmed : Shared::Probe::Ignored;
      }
      m_shared.Changed.notify_all();
    }
    return m_ranged;
  }

  bool OnBody(std::string_view bytes) override {
    auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t at = m_piece.Landed();
    if (at + size > m_piece.Range.End) return false;
    m_file.WriteAt(at, bytes);
    m_piece.Written.fetch_add(size, std::memory_order_release);
    m_received += size;
    m_shared.Reported += size;
    if (m_progress) m_progress(size);
    const std::int64_t arrived = m_shared.Arrived.fetch_add(size) + size;
    if (arrived / kWakeBytes != (arrived - size) / kWakeBytes || m_piece.Complete()) m_shared.Wake();
    return true;
  }

  int Status() const { return m_status; }
  bool Ranged() const { return m_ranged; }
  std::int64_t From() const { return m_from; }
  std::int64_t Received() const { return m_received; }
  std::optional<std::chrono::milliseconds> RetryAfter() const { return m_retryAfter; }

 private:
  Shared& m_shared;
  platform::RandomAccessFile& m_file;
  Piece& m_piece;
  std::int64_t m_from;
  bool m_probe;
  const std::function<void(std::int64_t)>& m_progress;
  int m_status = 0;
  bool m_ranged = false;
  std::int64_t m_received = 0;
  std::optional<std::chrono::milliseconds> m_retryAfter;
};

std::vector<Segment> SegmentsOf(const std::vector<ByteRange>& present, std::vector<Piece>& pieces) {
  std::vector<Segment> segments;
  for (const ByteRange& range : present) segments.push_back({range, nullptr});
  for (Piece& piece : pieces) segments.push_back({piece.Range, &piece});
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.Range.Start < b.Range.Start; });
  return segments;
}

/// What the file holds now: the present ranges and what every piece has landed.
std::vector<ByteRange> Snapshot(const std::vector<ByteRange>& present, const std::vector<Piece>& pieces) {
  std::vector<ByteRange> ranges = present;
  for (const Piece& piece : pieces) AddRange(ranges, {piece.Range.Start, piece.Landed()});
  return ranges;
}

}  // namespace

RangedDownload::RangedDownload(HttpClient& http, RateGate& gate) : RangedDownload(http, gate, Settings{}) {}

RangedDownload::RangedDownload(HttpClient& http, RateGate& gate, Settings settings)
    : m_http(http), m_gate(gate), m_settings(settings) {}

std::int32_t RangedDownload::Streams() const { return std::min(m_settings.Streams, m_http.MaxConnections()); }

bool RangedDownload::Worthwhile(std::int64_t missing) const {
  return Streams() > 1 && missing >= std::max<std::int64_t>(m_settings.MinBytes, 1);
}

std::vector<ByteRange> RangedDownload::Split(std::int64_t from, std::int64_t size, const Settings& settings) {
  std::vector<ByteRange> pieces;
  const std::int64_t streams = std::max(settings.Streams, 1);
  for (std::int64_t at = std::max<std::int64_t>(from, 0); at < size;) {
    std::int64_t left = size - at;
    std::int64_t length = std::clamp(left / (2 * streams), settings.MinPieceBytes, settings.MaxPieceBytes);
    if (left - length < settings.MinPieceBytes) length = left;
    pieces.push_back({at, at + length});
    at += length;
  }
  return pieces;
}

std::vector<ByteRange> RangedDownload::PiecesFor(std::span<const ByteRange> present, std::int64_t size,
                                                 const Settings& settings) {
  std::vector<ByteRange> pieces;
  for (const ByteRange& hole : HolesOf(present, size)) {
    std::vector<ByteRange> more = Split(hole.Start, hole.End, settings);
    pieces.insert(pieces.end(), more.begin(), more.end());
  }
  return pieces;
}

RangedDownload::Outcome RangedDownload::Run(const std::string& url, const std::string& label,
                                            const ManifestEntry& entry, const std::filesystem::path& tmp,
                                            const std::vector<ByteRange>& present,
                                            const std::function<void(std::int64_t)>& progress,
                                            const std::stop_token& cancel, bool startWriteBack) {
  Shared shared(PiecesFor(present, entry.Size, m_settings));
  if (shared.Pieces.empty()) shared.State = Shared::Probe::Confirmed;
  const std::vector<Segment> segments = SegmentsOf(present, shared.Pieces);
  std::stop_callback forward(cancel, [&] { shared.Stop.request_stop(); });

  // The record comes first: from here on the temporary file may hold bytes out of order.
  auto file = platform::RandomAccessFile::Open(tmp);
  auto record = RangeRecord::Open(tmp, entry.Size);
  if (!present.empty()) file.Flush();
  record.Write(present);
  std::int64_t recordedAt = 0;
  auto writeRecord = [&] {
    const std::int64_t arrived = shared.Arrived.load();
    std::vector<ByteRange> ranges = Snapshot(present, shared.Pieces);
    file.Flush();
    record.Write(ranges);
    recordedAt = arrived;
  };

  // One request for the rest of a piece; false when the probe found that ranges are ignored.
  // Returns once the piece is complete, or when the request ended short after bringing bytes.
  auto request = [&](Piece& piece, bool probe) {
    PieceSink sink(shared, file, piece, probe, progress);
    HttpRequest get{url,
                    {"Cache-Control: no-store, no-cache", "Range: bytes=" + RangeText(sink.From(), piece.Range.End)}};
    m_gate.Wait(shared.Stop.get_token());
    try {
      m_http.Send(get, sink, shared.Stop.get_token());
    } catch (const Error& error) {
      // The piece is whole: what ended the request after its last byte (the stop of a download
      // that is complete, a connection closed late) takes nothing from it.
      if (piece.Complete()) return true;
      // A connection that dropped after bringing bytes proves the line works: the piece goes on.
      if (error.Kind() != ErrorKind::HttpRequest || sink.Received() == 0 || shared.Stop.stop_requested()) throw;
      return true;
    }
    if (!IsSuccessStatus(sink.Status())) {
      {
        std::lock_guard lock(shared.Lock);
        shared.ErrorStatus = sink.Status();
      }
      throw HttpStatusException(label, sink.Status(), sink.RetryAfter());
    }
    if (!sink.Ranged()) {
      if (probe) return false;
      throw Error(ErrorKind::Io, "GET " + label + ": HTTP " + std::to_string(sink.Status()) + " sem o intervalo " +
                                     RangeText(sink.From(), piece.Range.End));
    }
    if (!piece.Complete() && sink.Received() == 0) {
      throw Error(ErrorKind::Io, "GET " + label + ": intervalo " + RangeText(piece.Range.Start, piece.Range.End) +
                                     " incompleto, " + std::to_string(piece.Written.load()) + " bytes");
    }
    return true;
  };
  auto fetch = [&](std::size_t index, bool probe) {
    Piece& piece = shared.Pieces[index];
    while (!piece.Complete()) {
      if (!request(piece, probe)) return false;
      probe = false;
    }
    return true;
  };

  // Stream 0 sends the first piece alone; the others start once its answer shows that the server
  // honours ranges. Pieces are handed out in order, so the hashing stays close behind them.
  auto stream = [&](bool probe) {
    try {
      std::optional<std::size_t> index;
      if (probe) {
        std::lock_guard lock(shared.Lock);
        index = shared.Next++;
      }
      while (true) {
        if (!index) {
          std::unique_lock lock(shared.Lock);
          WaitUnlessStopped(lock, shared.Changed, shared.Stop.get_token(),
                            [&] { return shared.State != Shared::Probe::Waiting; });
          if (shared.Stop.stop_requested() || shared.State != Shared::Probe::Confirmed ||
              shared.Next >= shared.Pieces.size()) {
            return;
          }
          index = shared.Next++;
        }
        if (!fetch(*index, probe)) return;
        shared.Wake();
        probe = false;
        index.reset();
      }
    } catch (...) {
      shared.Fail(std::current_exception());
    }
  };

  const auto streams = static_cast<std::size_t>(std::min<std::int64_t>(Streams(), std::ssize(shared.Pieces)));
  std::vector<std::jthread> threads;
  threads.reserve(streams);
  for (std::size_t i = 0; i < streams; ++i) threads.emplace_back(stream, i == 0);
  // The record follows the arrivals on a thread of its own: each update first waits for the file's
  // bytes to reach the disk, which must hold up neither the streams nor the hashing.
  std::jthread recorder([&] {
    try {
      while (true) {
        {
          std::unique_lock lock(shared.Lock);
          WaitUnlessStopped(lock, shared.Changed, shared.Stop.get_token(),
                            [&] { return shared.Arrived.load() - recordedAt >= m_settings.RecordEveryBytes; });
        }
        if (shared.Stop.stop_requested()) return;
        writeRecord();
      }
    } catch (...) {
      shared.Fail(std::current_exception());
    }
  });
  auto joinAll = [&] {
    shared.Stop.request_stop();
    shared.Changed.notify_all();
    threads.clear();
    if (recorder.joinable()) recorder.join();
  };
  // Leaving the scope by an error stops the recorder too, before its join, so that the join never
  // waits on the others. A guard rather than a stop callback on the recorder's own token: such a
  // callback, removed by the recorder while the join's stop still runs it, can hang (see WaitFor).
  struct StopOnLeave {
    Shared& Stopped;
    ~StopOnLeave() {
      Stopped.Stop.request_stop();
      Stopped.Changed.notify_all();
    }
  } stopOnLeave{shared};

  // Hashes the object in file order as far as it has landed, reading each byte back once (the
  // fresh ones from the page cache).
  Sha256 hash;
  std::vector<char> block(kHashBlock);
  std::int64_t hashedTo = 0;
  auto hashUpTo = [&](std::int64_t end) {
    while (hashedTo < end && !shared.Stop.stop_requested()) {
      auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - hashedTo, std::ssize(block)));
      std::size_t got = file.ReadAt(hashedTo, std::span<char>(block.data(), want));
      if (got == 0) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(tmp));
      hash.Update(block.data(), got);
      if (startWriteBack) file.StartWriteBack(hashedTo, static_cast<std::int64_t>(got));
      hashedTo += static_cast<std::int64_t>(got);
    }
  };
  auto hashAll = [&] {
    for (const Segment& segment : segments) {
      if (!segment.Fetched) {
        hashUpTo(segment.Range.End);
        continue;
      }
      const Piece& piece = *segment.Fetched;
      while (hashedTo < piece.Range.End) {
        {
          std::unique_lock lock(shared.Lock);
          WaitUnlessStopped(lock, shared.Changed, shared.Stop.get_token(),
                            [&] { return shared.Error || piece.Landed() > hashedTo; });
        }
        if (shared.Stop.stop_requested()) return;
        hashUpTo(piece.Landed());
      }
    }
  };
  auto rollBack = [&] {
    std::int64_t reported = shared.Reported.exchange(0);
    if (reported != 0 && progress) progress(-reported);
  };
  auto closeQuietly = [&] {
    try {
      file.Close();
      record.Close();
    } catch (const std::exception&) {
      // What is kept is only ever trusted as far as the record says.
    }
  };

  try {
    Shared::Probe probe = Shared::Probe::Waiting;
    {
      std::unique_lock lock(shared.Lock);
      shared.Changed.wait(lock, [&] { return shared.State != Shared::Probe::Waiting || shared.Error; });
      probe = shared.Error ? Shared::Probe::Waiting : shared.State;
    }
    if (probe == Shared::Probe::Ignored) {
      joinAll();
      file.Close();
      record.Close();
      return Outcome::RangesIgnored;
    }
    if (probe == Shared::Probe::Confirmed) {
      std::int64_t have = 0;
      for (const ByteRange& range : present) have += range.Length();
      shared.Reported += have;
      if (progress && have > 0) progress(have);
      hashAll();
    }
    joinAll();
  } catch (...) {
    joinAll();
    shared.Fail(std::current_exception());
  }
  if (!shared.Error && hashedTo < entry.Size) shared.Fail(std::make_exception_ptr(CancelledError()));

  if (shared.Error) {
    rollBack();
    if (shared.ErrorStatus == 416) {
      closeQuietly();
      ObjectDownloader::TryDelete(tmp);
      RangeRecord::Forget(tmp);
    } else {
      // Everything that arrived stays for the next attempt.
      try {
        writeRecord();
      } catch (const std::exception&) {
        // The last record written stays true: it claims less.
      }
      closeQuietly();
    }
    std::rethrow_exception(shared.Error);
  }

  std::string actual = hash.Final();
  if (actual != entry.Sha256) {
    rollBack();
    // The ranged answers brought wrong bytes: the next attempt takes the object as one stream.
    try {
      record.WriteOneStream();
    } catch (const std::exception&) {
      RangeRecord::Forget(tmp);
    }
    closeQuietly();
    ObjectDownloader::TryDelete(tmp);
    throw Error(ErrorKind::InvalidData,
                "conteúdo não confere em " + label + ": " + std::to_string(entry.Size) + " bytes, sha256 " + actual);
  }
  if (startWriteBack) file.StartWriteBack();
  file.Close();
  record.Close();
  return Outcome::Done;
}

}  // namespace vellmar
