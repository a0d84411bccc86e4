#include "content/delta_fetcher.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/asset_sync.h"
#include "content/block_scanner.h"
#include "net/http_status_exception.h"
#include "platform/output_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kCopyPiece = 1 << 20;

std::int64_t LengthOnDisk(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

/// Collects a signature's bytes, stopping as soon as they run past what the object allows.
class SignatureSink : public HttpResponseSink {
 public:
  explicit SignatureSink(std::int64_t limit) : m_limit(limit) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    return m_status == 200;
  }

  bool OnBody(std::string_view piece) override {
    m_bytes.append(piece);
    if (!m_exact && m_bytes.size() >= BlockSignature::kHeaderSize) {
      std::optional<std::int64_t> length = BlockSignature::LengthFromHeader(m_bytes);
      if (!length) return false;
      m_limit = std::min(m_limit, *length);
      m_exact = true;
    }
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
    m_ranged = m_status == 206 && AssetSync::ContentRangeStart(response) == m_piece.Offset;
    if (!m_ranged) m_retryAfter = AssetSync::RetryAfterOf(response);
    return m_ranged;
  }

  bool OnBody(std::string_view piece) override {
    m_bytes.append(piece);
    m_report(static_cast<std::int64_t>(piece.size()));
    return static_cast<std::int64_t>(m_bytes.size()) <= m_piece.Length;
  }

  /// Raises unless the whole range arrived.
  void Check(const std::string& label) const {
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

/// One attempt: the open files, the running hash and what was reported.
class DeltaBuild {
 public:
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
        m_old(dest, std::ios::binary) {
    if (!m_old) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(dest));
  }

  /// Writes every piece into the temporary file; returns the SHA-256 of the whole new content.
  std::string Run() {
    if (m_plan.Start > 0) AssetSync::HashInto(m_hash, m_tmp, m_cancel);
    m_out.emplace(platform::OutputFile::Open(
        m_tmp, m_plan.Start > 0 ? platform::OutputFile::Mode::Append : platform::OutputFile::Mode::Truncate));
    const auto& pieces = m_plan.Pieces;
    for (std::size_t next = 0; next < pieces.size();) {
      std::size_t end = BatchEnd(next);
      std::vector<std::string> fetched = FetchBatch(next, end);
      for (std::size_t i = next; i < end; ++i) {
        if (pieces[i].OldOffset == DeltaPlan::kFetch) {
          Write(fetched[i - next]);
        } else {
          Copy(pieces[i]);
        }
      }
      next = end;
    }
    m_out->StartWriteBack();
    m_out->Close();
    m_out.reset();
    m_old.close();
    return m_hash.Final();
  }

  void RollBack() {
    std::int64_t reported = m_reported.exchange(0);
    if (reported != 0 && m_progress) m_progress(-reported);
  }

  std::int64_t Reported() const { return m_reported.load(); }

 private:
  /// The end of the batch starting at `first`: it holds at most kInFlight fetched pieces, the
  /// first batch only one, so that a server that answers ranges with whole files sends one.
  std::size_t BatchEnd(std::size_t first) {
    const int limit = m_probed ? DeltaFetcher::kInFlight : 1;
    m_probed = true;
    int fetches = 0;
    std::size_t i = first;
    for (; i < m_plan.Pieces.size(); ++i) {
      if (m_plan.Pieces[i].OldOffset != DeltaPlan::kFetch) continue;
      if (fetches == limit) break;
      ++fetches;
    }
    return i;
  }

  std::vector<std::string> FetchBatch(std::size_t first, std::size_t end) {
    std::vector<std::string> bytes(end - first);
    std::vector<std::size_t> wanted;
    for (std::size_t i = first; i < end; ++i)
      if (m_plan.Pieces[i].OldOffset == DeltaPlan::kFetch) wanted.push_back(i);
    ParallelFor(wanted.size(), DeltaFetcher::kInFlight, m_cancel, [&](std::size_t k, const std::stop_token& token) {
      const DeltaPlan::Piece& piece = m_plan.Pieces[wanted[k]];
      std::string& into = bytes[wanted[k] - first];
      into.reserve(static_cast<std::size_t>(piece.Length));
      std::function<void(std::int64_t)> report = [this](std::int64_t n) { Report(n); };
      RangeSink sink(piece, into, report);
      HttpRequest request{m_url,
                          {"Cache-Control: no-store, no-cache", "Range: bytes=" + std::to_string(piece.Offset) + "-" +
                                                                    std::to_string(piece.Offset + piece.Length - 1)}};
      m_gate.Wait(token);
      m_http.Send(request, sink, token);
      sink.Check(m_label);
    });
    return bytes;
  }

  void Report(std::int64_t bytes) {
    m_reported += bytes;
    if (m_progress && bytes != 0) m_progress(bytes);
  }

  void Write(std::string_view bytes) {
    m_hash.Update(bytes);
    m_out->Write(bytes);
  }

  void Copy(const DeltaPlan::Piece& piece) {
    m_old.clear();
    m_old.seekg(piece.OldOffset);
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, piece.Length)));
    for (std::int64_t done = 0; done < piece.Length;) {
      ThrowIfCancelled(m_cancel);
      auto take = static_cast<std::streamsize>(std::min<std::int64_t>(kCopyPiece, piece.Length - done));
      m_old.read(buffer.data(), take);
      if (m_old.gcount() != take) throw Error(ErrorKind::Io, "o arquivo anterior mudou durante a atualização");
      Write(std::string_view(buffer.data(), static_cast<std::size_t>(take)));
      done += take;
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
  std::ifstream m_old;
  std::optional<platform::OutputFile> m_out;
  Sha256 m_hash;
  std::atomic<std::int64_t> m_reported{0};
  bool m_probed = false;
};

}  // namespace

BlockSignature DeltaFetcher::FetchSignature(HttpClient& http, RateGate& gate, const std::string& url,
                                            const ManifestEntry& entry, const std::stop_token& cancel) {
  SignatureSink sink(BlockSignature::MaxBytesFor(entry.Size));
  AssetSync::Get(http, gate, url, std::nullopt, cancel, sink);
  if (sink.Status() != 200) throw HttpStatusException(url, sink.Status());
  BlockSignature signature = BlockSignature::Parse(sink.Bytes());
  if (signature.FileSize != entry.Size) {
    throw Error(ErrorKind::Format, "assinatura de blocos de outro tamanho: " + std::to_string(signature.FileSize));
  }
  return signature;
}

std::optional<DeltaPlan> DeltaFetcher::PlanFor(const BlockSignature& signature, const ManifestEntry& entry,
                                               const std::filesystem::path& dest, const std::stop_token& cancel) {
  std::vector<std::int64_t> offsets = BlockScanner(signature).Scan(dest, cancel);
  bool shares = std::any_of(offsets.begin(), offsets.end(), [](std::int64_t at) { return at >= 0; });
  if (!shares) return std::nullopt;
  std::int64_t have = LengthOnDisk(AssetSync::TempOf(dest, entry));
  std::int64_t start = have > 0 && have < entry.Size ? have : 0;
  return DeltaPlan::Build(offsets, signature.BlockSize, entry.Size, start);
}

std::int64_t DeltaFetcher::Fetch(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                                 const ManifestEntry& entry, const std::filesystem::path& dest, const DeltaPlan& plan,
                                 const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel) {
  const std::filesystem::path tmp = AssetSync::TempOf(dest, entry);
  std::int64_t have = LengthOnDisk(tmp);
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
  std::int64_t written = LengthOnDisk(tmp);
  if (written != entry.Size || actual != entry.Sha256) {
    build.RollBack();
    AssetSync::TryDelete(tmp);
    throw Error(ErrorKind::InvalidData,
                "conteúdo não confere em " + label + ": " + std::to_string(written) + " bytes, sha256 " + actual);
  }
  std::filesystem::rename(tmp, dest);
  return build.Reported();
}

}  // namespace vellmar
