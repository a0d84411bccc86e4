#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "content/asset_manifest.h"
#include "content/range_record.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// A large object fetched as several ranged requests at once, each piece written at its offset
/// into the object's temporary file and the whole content hashed in order before it is accepted.
///
/// Resuming: the record beside the temporary file (RangeRecord) names the ranges that hold the
/// object's bytes. It is rewritten as pieces arrive, at least every RecordEveryBytes and once more
/// when an attempt ends, always after the bytes it adds were flushed; a later attempt or run
/// fetches only the holes. A request cut short after bringing bytes is continued from where it
/// stopped within the same attempt, so a line that drops connections still makes progress.
class RangedDownload {
 public:
  struct Settings {
    /// Objects with at least this many bytes still to fetch are split.
    std::int64_t MinBytes = std::int64_t{64} << 20;
    /// Bounds of one piece (one request). Pieces shrink towards the end of the object, so that the
    /// streams finish close together and the in-order hashing stays close behind them.
    std::int64_t MaxPieceBytes = std::int64_t{32} << 20;
    std::int64_t MinPieceBytes = std::int64_t{4} << 20;
    /// Requests in flight for one object, never more than the client's connections per server.
    std::int32_t Streams = 4;
    /// New bytes after which the record is brought up to date (one flush of the file each): what
    /// a killed process or a power cut can cost, over all streams.
    std::int64_t RecordEveryBytes = std::int64_t{16} << 20;
  };

  enum class Outcome {
    /// The temporary file holds the verified content; the caller places it, then forgets the record.
    Done,
    /// The server answered the first ranged request with something else than that range (a
    /// whole-content 200, say): nothing was written, the temporary file and its record are as
    /// they were, and the caller fetches the object as one stream.
    RangesIgnored,
  };

  RangedDownload(HttpClient& http, RateGate& gate);
  RangedDownload(HttpClient& http, RateGate& gate, Settings settings);

  /// Whether `missing` bytes of an object are worth several streams: at least MinBytes (and one)
  /// of them, and a client that allows more than one connection per server.
  bool Worthwhile(std::int64_t missing) const;

  /// The pieces that cover [from, size), in order: MaxPieceBytes each while plenty is left, then
  /// smaller ones (remaining / (2 x streams), at least MinPieceBytes); a last piece shorter than
  /// MinPieceBytes joins the one before.
  static std::vector<ByteRange> Split(std::int64_t from, std::int64_t size, const Settings& settings);

  /// The pieces that fill the holes `present` (sorted, disjoint) leaves in [0, size), in order.
  static std::vector<ByteRange> PiecesFor(std::span<const ByteRange> present, std::int64_t size,
                                          const Settings& settings);

  /// Fetches what `tmp` lacks of `entry` from `url`, given the ranges it holds (`present`, as
  /// RangeRecord::Inspect found them), and checks size and SHA-256 of the whole, reading each byte
  /// of the file back once. `progress` is served as by ObjectDownloader::Download: byte counts as
  /// they arrive (the present ones once the ranges are confirmed) and, when the attempt fails, the
  /// negative of everything reported. Errors are those of a single stream: HttpStatusException for
  /// an error status (416 also deletes `tmp` and its record), the transport's errors, an
  /// InvalidData "conteúdo não confere em" one (then `tmp` is gone and the record says to fetch
  /// the object as one stream). After any other failure the record names everything that arrived.
  /// `startWriteBack` false leaves the write-out to the system (files deleted soon after).
  Outcome Run(const std::string& url, const std::string& label, const ManifestEntry& entry,
              const std::filesystem::path& tmp, const std::vector<ByteRange>& present,
              const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
              bool startWriteBack = true);

 private:
  std::int32_t Streams() const;

  HttpClient& m_http;
  RateGate& m_gate;
  Settings m_settings;
};

}  // namespace vellmar
