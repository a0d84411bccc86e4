#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "content/ranged_download.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// Brings single store objects to their place on disk, verified, and hashes local files.
class ObjectDownloader {
 public:
  /// dest + ".zd-tmp-" + the first 12 digits of the entry's SHA-256.
  static std::filesystem::path TempOf(const std::filesystem::path& dest, const ManifestEntry& entry);
  /// Brings `dest` to the verified content of `entry` from `url`, resuming a partial temporary
  /// file. `progress` receives byte counts as they arrive and, when the attempt fails, the
  /// negative of what it reported. A destination is only ever replaced by verified content.
  /// `writeOut` Lazy leaves the write-out of the finished file to the system, for files that are
  /// deleted soon after (install-pack parts): their pages then never reach the disk.
  /// `place` ReadyNoPartial tells that the caller already knows the destination's folder exists
  /// and holds no temporary file for it, which spares looking.
  /// Large objects go as several ranged requests (`ranges`); a temporary file whose record names
  /// ranges beyond its first hole is always completed that way. After a ranged attempt whose
  /// content did not match, the next attempt (the caller's retry) fetches the object as one plain
  /// request from byte 0.
  enum class WriteOut { Start, Lazy };
  enum class Place { Unknown, ReadyNoPartial };
  static void Download(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                       const ManifestEntry& entry, const std::filesystem::path& dest,
                       const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
                       WriteOut writeOut = WriteOut::Start, Place place = Place::Unknown,
                       const RangedDownload::Settings& ranges = {});
  /// The file's SHA-256 as 64 lowercase hexadecimal digits.
  static std::string HashFileAsync(const std::filesystem::path& path, const std::stop_token& cancel);
  /// Feeds the rest of the file at `path` from its start into `hash`, 64 KiB at a time.
  static void HashInto(Sha256& hash, const std::filesystem::path& path, const std::stop_token& cancel);
  /// Deletes the file; any error (a missing file included) is ignored.
  static void TryDelete(const std::filesystem::path& path);

 private:
  /// Fetches the object as one request into `tmp`, resuming after its first `have` bytes, and
  /// checks it.
  static void Fetch(HttpClient& http, RateGate& gate, const std::string& url, const std::string& label,
                    const ManifestEntry& entry, const std::filesystem::path& tmp, std::int64_t have,
                    const std::function<void(std::int64_t)>& progress, const std::stop_token& cancel,
                    WriteOut writeOut);
  /// Cuts `tmp` to `length` bytes; false when the system refused.
  static bool CutBack(const std::filesystem::path& tmp, std::int64_t length);
};

}  // namespace vellmar
