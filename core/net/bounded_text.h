#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace vellmar {

/// Collects the body of a document fetched over HTTP, inflating it on the way when the response
/// is gzip-encoded, and refuses it with a Format error that names the document and the limit as
/// soon as the announced length, the bytes received or the bytes decoded pass `limit`. The body is
/// counted while it streams, never held whole first, so memory stays bounded by the limit whatever
/// a server sends (an endless body, a compression bomb).
class BoundedText {
 public:
  /// A channel pointer or a sidecar (".sig" and the like).
  static constexpr std::int64_t kSmallDocumentBytes = std::int64_t{64} << 10;
  /// The site's news and the launcher's update feeds.
  static constexpr std::int64_t kTextDocumentBytes = std::int64_t{4} << 20;

  /// `name` opens the refusal: name + ": documento passa do limite de " + SizeText(limit).
  BoundedText(std::string name, std::int64_t limit);
  ~BoundedText();
  BoundedText(const BoundedText&) = delete;
  BoundedText& operator=(const BoundedText&) = delete;

  /// Takes the headers of the success response whose body follows: refuses an announced length
  /// beyond the limit and starts inflating when the body is gzip-encoded.
  void Start(const HttpResponse& response);
  /// The next piece of the body.
  void Append(std::string_view piece);
  /// The body, decoded. An InvalidData error names the document when its gzip stream is cut short.
  std::string Take();

  /// "64 KiB", "256 MiB", or the bytes when they are no whole number of either.
  static std::string SizeText(std::int64_t bytes);
  /// The Content-Length of `response` when it is a plain decimal (INT64_MAX when it has more digits
  /// than fit); -1 otherwise.
  static std::int64_t AnnouncedLength(const HttpResponse& response);

 private:
  [[noreturn]] void Refuse() const;
  void Keep(std::string_view decoded);
  void Inflate(std::string_view piece);

  struct Inflater;
  std::string m_name;
  std::int64_t m_limit;
  std::int64_t m_received = 0;
  /// The decoded bytes so far, kept in m_blocks.
  std::int64_t m_kept = 0;
  std::vector<std::string> m_blocks;
  std::unique_ptr<Inflater> m_inflater;
};

}  // namespace vellmar
