#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vellmar::store {

/// How a GET answers a Range header: the whole resource, one part of it, or 416.
enum class RangeKind { Whole, Partial, Unsatisfiable };

/// The part of a resource that a GET answers, as decided from its Range header.
struct RangeAnswer {
  RangeKind Kind = RangeKind::Whole;
  std::uint64_t First = 0;
  std::uint64_t Length = 0;

  bool operator==(const RangeAnswer&) const = default;
};

/// Read-only file answers for HTTP servers built on cpp-httplib: safe path mapping, single byte ranges,
/// GET and HEAD, validators and conditional requests. Shared by `vellmar-store serve` and the tests' store server.
class StaticFiles {
 public:
  /// The file below `root` that the decoded URL path names, or none when the path could leave `root`
  /// (a ".." segment, a backslash, a colon, a NUL, a symbolic link pointing outside) or names no regular file.
  static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root, std::string_view urlPath);

  /// The answer to `rangeHeader` (empty when absent) for a resource of `size` bytes. One "bytes=" range in
  /// any of its three forms is answered; several ranges or a malformed header get the whole resource.
  static RangeAnswer SelectRange(std::string_view rangeHeader, std::uint64_t size);

  /// The Content-Range value of a partial answer ("bytes 5-9/10") or of an unsatisfiable one ("bytes */10").
  static std::string ContentRange(const RangeAnswer& answer, std::uint64_t size);

  /// Stops cpp-httplib from applying the request's Range itself, so that the handler alone decides
  /// what the body holds. Call at the start of a handler that answers ranges.
  static void TakeOverRanges(const httplib::Request& request);

  /// Answers a GET or HEAD for the files below `root`: 200 or 206 with the bytes streamed from the file,
  /// 304 when the request's conditions say the client's copy is current, 416 for an unsatisfiable range,
  /// 404 when `Resolve` finds nothing. Every file answer carries the file's ETag and Last-Modified
  /// (FileValidators); a range under a stale If-Range gets the whole file (ConditionalRequest).
  static void Answer(const std::filesystem::path& root, const httplib::Request& request, httplib::Response& response);

  /// Sets what every answer carries once cpp-httplib has added its own headers: the Cache-Control of
  /// `CacheControlOf`, a Date, and no Content-Length on a 304. Call from the post-routing handler.
  static void Complete(const httplib::Request& request, httplib::Response& response);

  /// The Content-Type of a served file: "application/json" for ".json" names (pointers, manifests, pack
  /// indexes, update feeds), so that a compressing proxy compresses them; every other file, signature
  /// sidecars included, is "application/octet-stream" and so reaches clients byte for byte.
  static std::string_view ContentTypeOf(std::string_view urlPath);

  /// The Cache-Control of a store file for caches and CDNs: objects (".../objects/xx/<sha256>") and their
  /// block signatures (the same + ".blocks") never
  /// change, so "public, max-age=31536000, immutable"; channel pointers and manifests change when a version
  /// is published, so a short lifetime; install pack parts a day; every other file (flat folders, pack
  /// indexes) is revalidated. A 304 carries what its 200 would; failures are never cached.
  static std::string_view CacheControlOf(std::string_view urlPath, int status);

  static constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
  static constexpr std::string_view kShortLived = "public, max-age=60";
  static constexpr std::string_view kPackPart = "public, max-age=86400";
  static constexpr std::string_view kRevalidate = "no-cache";

  static constexpr std::string_view kContentType = "application/octet-stream";
  static constexpr std::string_view kJsonType = "application/json";
  static constexpr std::size_t kPieceSize = 65536;
};

}  // namespace vellmar::store
