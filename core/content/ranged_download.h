#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// The bytes [Start, End) of an object.
struct ByteRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;

  std::int64_t Length() const { return End - Start; }
  bool operator==(const ByteRange&) const = default;
  friend void PrintTo(const ByteRange& range, std::ostream* out) {
    *out << "[" << range.Start << ", " << range.End << ")";
  }
};

/// A large object fetched as several ranged requests at once, each piece written at its offset
/// into the object's temporary file and the whole content hashed in order before it is accepted.
///
/// Crash-safe rule: while pieces may land out of order, a prefix record lies beside the temporary
/// file (RecordOf). It names how many leading bytes of the temporary file are known to hold the
/// object's content; it is written before the first byte lands and moves forward only over pieces
/// that arrived whole, in order. Whatever lies beyond it (pieces finished out of order, or cut
/// short) is fetched again. A temporary file without a record was written front to back, so all of
/// it is such a prefix. ResumableLength applies the rule for any download that resumes.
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
  };

  enum class Outcome {
    /// The temporary file holds the verified content; the caller places it, then ForgetRecord.
    Done,
    /// The server answered the first ranged request with something else than that range (a
    /// whole-content 200, say): nothing was written, the temporary file and `hash` are as they
    /// were, and the caller fetches the object as one stream.
    RangesIgnored,
  };

  RangedDownload(HttpClient& http, RateGate& gate);
  RangedDownload(HttpClient& http, RateGate& gate, Settings settings);

  /// Whether bytes [from, size) of an object are worth several streams: at least MinBytes (and one) of them,
  /// and a client that allows more than one connection per server.
  bool Worthwhile(std::int64_t from, std::int64_t size) const;

  /// The pieces that cover [from, size), in order: MaxPieceBytes each while plenty is left, then
  /// smaller ones (remaining / (2 x streams), at least MinPieceBytes); a last piece shorter than
  /// MinPieceBytes joins the one before.
  static std::vector<ByteRange> Split(std::int64_t from, std::int64_t size, const Settings& settings);

  /// The prefix record of the temporary file `tmp`: its name + ".prefix" (still a temporary name,
  /// so a clean sync removes leftovers).
  static std::filesystem::path RecordOf(const std::filesystem::path& tmp);

  /// How many leading bytes of `tmp` a download may resume from: -1 when there is no temporary
  /// file; its length when no record lies beside it; otherwise the recorded prefix (0 when the
  /// record cannot be read), at most the length. A file longer than its record is cut back to it
  /// and the record removed, so that what stays is an ordinary front-to-back partial file.
  static std::int64_t ResumableLength(const std::filesystem::path& tmp);

  /// Removes the record of `tmp`; any error is ignored.
  static void ForgetRecord(const std::filesystem::path& tmp);

  /// Fetches bytes [have, entry.Size) of `url` into `tmp`, whose first `have` bytes are already
  /// fed into `hash`, and checks size and SHA-256 of the whole. `progress` is served as by
  /// ObjectDownloader::Download: byte counts as they arrive (`have` once the ranges are confirmed) and,
  /// when the attempt fails, the negative of everything reported. Errors are those of a single
  /// stream: HttpStatusException for an error status (416 also deletes `tmp`), the transport's
  /// errors, an InvalidData "conteúdo não confere em" one (then `tmp` is gone). After a failure
  /// `tmp` and its record hold what the next attempt resumes from. `startWriteBack` false leaves
  /// the write-out to the system (files deleted soon after).
  Outcome Run(const std::string& url, const std::string& label, const ManifestEntry& entry,
              const std::filesystem::path& tmp, std::int64_t have, Sha256& hash,
              const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
              bool startWriteBack = true);

 private:
  std::int32_t Streams() const;

  HttpClient& m_http;
  RateGate& m_gate;
  Settings m_settings;
};

}  // namespace vellmar
