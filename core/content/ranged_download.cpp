#include "content/ranged_download.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "net/http_status_exception.h"
#include "platform/random_access_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kRecordDigits = 20;
constexpr std::size_t kHashBlock = 1 << 20;

/// A non-negative decimal made of digits only; none for anything else.
std::optional<std::int64_t> Digits(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string RecordText(std::int64_t prefix) {
  std::string digits = std::to_string(prefix);
  return std::string(kRecordDigits - digits.size(), '0') + digits + "\n";
}

/// The recorded prefix, or 0 when the record is not exactly what RecordText writes.
std::int64_t ReadRecord(const std::filesystem::path& record) {
  std::string text;
  try {
    auto file = platform::RandomAccessFile::Open(record);
    text.resize(kRecordDigits + 2);
    text.resize(file.ReadAt(0, text));
  } catch (const std::exception&) {
    return 0;
  }
  if (text.size() != kRecordDigits + 1 || text.back() != '\n') return 0;
  return Digits(std::string_view(text).substr(0, kRecordDigits)).value_or(0);
}

/// START and END + 1 of a Content-Range "bytes START-END/TOTAL"; none when absent or malformed.
std::optional<ByteRange> ContentRangeOf(const HttpResponse& response) {
  auto bounds = StoreTransport::ContentRangeBounds(response);
  if (!bounds) return std::nullopt;
  return ByteRange{bounds->first, bounds->second};
}

/// What the streams of one download share.
struct Shared {
  enum class Probe { Waiting, Confirmed, Ignored };

  explicit Shared(std::vector<ByteRange> pieces) : Pieces(std::move(pieces)), Done(Pieces.size(), false) {}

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

  std::vector<ByteRange> Pieces;
  std::mutex Lock;
  std::condition_variable_any Changed;
  std::vector<bool> Done;
  std::size_t Next = 0;
  Probe State = Probe::Waiting;
  std::exception_ptr Error;
  int ErrorStatus = 0;
  std::stop_source Stop;
  std::atomic<std::int64_t> Reported{0};
};

/// Writes one piece's body at its offset.
class PieceSink : public HttpResponseSink {
 public:
  PieceSink(Shared& shared, platform::RandomAccessFile& file, ByteRange piece, bool probe,
            const std::function<void(std::int64_t)>& progress)
      : m_shared(shared), m_file(file), m_piece(piece), m_probe(probe), m_progress(progress) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) {
      m_retryAfter = StoreTransport::RetryAfterOf(response);
      return false;
    }
    m_ranged = m_status == 206 && ContentRangeOf(response) == m_piece;
    if (m_probe) {
      {
        std::lock_guard lock(m_shared.Lock);
        m_shared.State = m_ranged ? Shared::Probe::Confirmed : Shared::Probe::Ignored;
      }
      m_shared.Changed.notify_all();
    }
    return m_ranged;
  }

  bool OnBody(std::string_view piece) override {
    auto size = static_cast<std::int64_t>(piece.size());
    if (m_received + size > m_piece.Length()) return false;
    m_file.WriteAt(m_piece.Start + m_received, piece);
    m_received += size;
    m_shared.Reported += size;
    if (m_progress) m_progress(size);
    return true;
  }

  int Status() const { return m_status; }
  bool Ranged() const { return m_ranged; }
  bool Complete() const { return m_received == m_piece.Length(); }
  std::int64_t Received() const { return m_received; }
  std::optional<std::chrono::milliseconds> RetryAfter() const { return m_retryAfter; }

 private:
  Shared& m_shared;
  platform::RandomAccessFile& m_file;
  ByteRange m_piece;
  bool m_probe;
  const std::function<void(std::int64_t)>& m_progress;
  int m_status = 0;
  bool m_ranged = false;
  std::int64_t m_received = 0;
  std::optional<std::chrono::milliseconds> m_retryAfter;
};

}  // namespace

RangedDownload::RangedDownload(HttpClient& http, RateGate& gate) : RangedDownload(http, gate, Settings{}) {}

RangedDownload::RangedDownload(HttpClient& http, RateGate& gate, Settings settings)
    : m_http(http), m_gate(gate), m_settings(settings) {}

std::int32_t RangedDownload::Streams() const { return std::min(m_settings.Streams, m_http.MaxConnections()); }

bool RangedDownload::Worthwhile(std::int64_t from, std::int64_t size) const {
  return Streams() > 1 && size - std::max<std::int64_t>(from, 0) >= std::max<std::int64_t>(m_settings.MinBytes, 1);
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

std::filesystem::path RangedDownload::RecordOf(const std::filesystem::path& tmp) {
  std::filesystem::path record = tmp;
  record += ".prefix";
  return record;
}

void RangedDownload::ForgetRecord(const std::filesystem::path& tmp) { ObjectDownloader::TryDelete(RecordOf(tmp)); }

std::int64_t RangedDownload::ResumableLength(const std::filesystem::path& tmp) {
  const std::int64_t length = FileLength(tmp);
  const std::filesystem::path record = RecordOf(tmp);
  std::error_code error;
  if (!std::filesystem::exists(record, error)) return length;
  if (length < 0) {
    ForgetRecord(tmp);
    return -1;
  }
  std::int64_t prefix = std::min(ReadRecord(record), length);
  if (prefix < length) {
    std::filesystem::resize_file(tmp, static_cast<std::uintmax_t>(prefix), error);
    if (error) {
      // A file that cannot be cut back would be taken whole by a plain download: start it over.
      ObjectDownloader::TryDelete(tmp);
      ForgetRecord(tmp);
      return -1;
    }
  }
  ForgetRecord(tmp);
  return prefix;
}

RangedDownload::Outcome RangedDownload::Run(const std::string& url, const std::string& label,
                                            const ManifestEntry& entry, const std::filesystem::path& tmp,
                                            std::int64_t have, Sha256& hash,
                                            const std::function<void(std::int64_t)>& progress,
                                            const std::stop_token& cancel, bool startWriteBack) {
  have = std::max<std::int64_t>(have, 0);
  Shared shared(Split(have, entry.Size, m_settings));
  std::stop_callback forward(cancel, [&] { shared.Stop.request_stop(); });

  // The record comes first: from here on the temporary file may hold bytes out of order.
  auto record = platform::RandomAccessFile::Open(RecordOf(tmp));
  record.WriteAt(0, RecordText(have));
  record.Resize(static_cast<std::int64_t>(kRecordDigits + 1));
  auto file = platform::RandomAccessFile::Open(tmp);
  file.Resize(have);

  auto fetch = [&](std::size_t index, bool probe) {
    const ByteRange piece = shared.Pieces[index];
    PieceSink sink(shared, file, piece, probe, progress);
    HttpRequest request{url,
                        {"Cache-Control: no-store, no-cache",
                         "Range: bytes=" + std::to_string(piece.Start) + "-" + std::to_string(piece.End - 1)}};
    m_gate.Wait(shared.Stop.get_token());
    m_http.Send(request, sink, shared.Stop.get_token());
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
                                     std::to_string(piece.Start) + "-" + std::to_string(piece.End - 1));
    }
    if (!sink.Complete()) {
      throw Error(ErrorKind::Io, "GET " + label + ": intervalo " + std::to_string(piece.Start) + "-" +
                                     std::to_string(piece.End - 1) + " incompleto, " + std::to_string(sink.Received()) +
                                     " bytes");
    }
    return true;
  };

  // Stream 0 sends the first piece alone; the others start once its answer shows that the server
  // honours ranges. Pieces are handed out in order, so the finished ones form a prefix but for
  // the few in flight.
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
          shared.Changed.wait(lock, shared.Stop.get_token(), [&] { return shared.State != Shared::Probe::Waiting; });
          if (shared.Stop.stop_requested() || shared.State != Shared::Probe::Confirmed ||
              shared.Next >= shared.Pieces.size()) {
            return;
          }
          index = shared.Next++;
        }
        if (!fetch(*index, probe)) return;
        {
          std::lock_guard lock(shared.Lock);
          shared.Done[*index] = true;
        }
        shared.Changed.notify_all();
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
  auto joinAll = [&] {
    shared.Stop.request_stop();
    shared.Changed.notify_all();
    threads.clear();
  };

  // Hashes finished pieces in order and moves the record over them. A piece is read back from the
  // page cache in a few milliseconds, so even a cancelled run first keeps the pieces it has.
  std::size_t hashed = 0;
  std::vector<char> block(kHashBlock);
  auto hashPiece = [&](const ByteRange& piece) {
    for (std::int64_t at = piece.Start; at < piece.End;) {
      auto want = static_cast<std::size_t>(std::min<std::int64_t>(piece.End - at, std::ssize(block)));
      std::size_t got = file.ReadAt(at, std::span<char>(block.data(), want));
      if (got == 0) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(tmp));
      hash.Update(block.data(), got);
      at += static_cast<std::int64_t>(got);
    }
    if (startWriteBack) file.StartWriteBack(piece.Start, piece.Length());
    record.WriteAt(0, RecordText(piece.End));
    ++hashed;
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
      // What is kept is only ever trusted up to the record.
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
      ForgetRecord(tmp);
      return Outcome::RangesIgnored;
    }
    if (probe == Shared::Probe::Confirmed) {
      shared.Reported += have;
      if (progress && have > 0) progress(have);
    }
    while (hashed < shared.Pieces.size()) {
      {
        std::unique_lock lock(shared.Lock);
        shared.Changed.wait(lock, [&] { return shared.Done[hashed] || shared.Error; });
        if (!shared.Done[hashed]) break;
      }
      hashPiece(shared.Pieces[hashed]);
    }
    joinAll();
    // After a failure, pieces that finished in order behind the last hashed one still count.
    while (shared.Error && hashed < shared.Pieces.size() && shared.Done[hashed]) hashPiece(shared.Pieces[hashed]);
  } catch (...) {
    joinAll();
    shared.Fail(std::current_exception());
  }

  if (shared.Error) {
    rollBack();
    closeQuietly();
    if (shared.ErrorStatus == 416) {
      ObjectDownloader::TryDelete(tmp);
      ForgetRecord(tmp);
    }
    std::rethrow_exception(shared.Error);
  }

  std::string actual = hash.Final();
  if (actual != entry.Sha256) {
    rollBack();
    closeQuietly();
    ObjectDownloader::TryDelete(tmp);
    ForgetRecord(tmp);
    throw Error(ErrorKind::InvalidData,
                "conteúdo não confere em " + label + ": " + std::to_string(entry.Size) + " bytes, sha256 " + actual);
  }
  if (startWriteBack) file.StartWriteBack();
  file.Close();
  record.Close();
  return Outcome::Done;
}

}  // namespace vellmar
