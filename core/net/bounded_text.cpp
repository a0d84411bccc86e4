#include "net/bounded_text.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "platform/memory_hint.h"

namespace vellmar {

namespace {

constexpr std::size_t kInflateBlock = 64 << 10;
/// A body of unknown length is kept in blocks of this size (or of the limit, when smaller).
constexpr std::int64_t kBodyBlock = std::int64_t{1} << 20;

bool IsGzip(const HttpResponse& response) {
  auto encodings = response.HeaderValues("content-encoding");
  return std::any_of(encodings.begin(), encodings.end(), [](const auto& e) { return EqualsIgnoreCase(e, "gzip"); });
}

}  // namespace

struct BoundedText::Inflater {
  z_stream Stream{};
  bool Ended = false;
  std::vector<char> Block = std::vector<char>(kInflateBlock);

  Inflater() {
    if (inflateInit2(&Stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&Stream); }
};

BoundedText::BoundedText(std::string name, std::int64_t limit) : m_name(std::move(name)), m_limit(limit) {}

BoundedText::~BoundedText() = default;

void BoundedText::Start(const HttpResponse& response) {
  std::int64_t announced = AnnouncedLength(response);
  if (announced > m_limit) Refuse();
  if (IsGzip(response)) m_inflater = std::make_unique<Inflater>();
  // A body of announced length is taken in one block of that length: a manifest of many files is
  // megabytes, and growing it piece by piece would copy it several times.
  if (announced > 0 && !m_inflater) {
    m_blocks.emplace_back().reserve(static_cast<std::size_t>(announced));
    platform::PrepareForWrite(m_blocks.back().data(), m_blocks.back().capacity());
  }
}

void BoundedText::Append(std::string_view piece) {
  m_received += static_cast<std::int64_t>(piece.size());
  if (m_received > m_limit) Refuse();
  if (m_inflater) {
    Inflate(piece);
  } else {
    Keep(piece);
  }
}

std::string BoundedText::Take() {
  if (m_inflater && !m_inflater->Ended) throw Error(ErrorKind::InvalidData, "gzip incompleto em " + m_name);
  if (m_blocks.empty()) return {};
  if (m_blocks.size() == 1) return std::move(m_blocks.front());
  std::string body;
  body.reserve(static_cast<std::size_t>(m_kept));
  for (std::string& block : m_blocks) {
    body.append(block);
    std::string().swap(block);
  }
  return body;
}

void BoundedText::Keep(std::string_view decoded) {
  if (m_kept + static_cast<std::int64_t>(decoded.size()) > m_limit) Refuse();
  m_kept += static_cast<std::int64_t>(decoded.size());
  // Blocks of fixed size instead of one growing text: a growing text leaves behind every smaller
  // copy of itself, and a heap that keeps freed memory for reuse would hold them all at once.
  while (!decoded.empty()) {
    if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
      m_blocks.emplace_back().reserve(static_cast<std::size_t>(std::min(kBodyBlock, m_limit)));
    }
    std::string& block = m_blocks.back();
    std::size_t count = std::min(decoded.size(), block.capacity() - block.size());
    block.append(decoded.substr(0, count));
    decoded.remove_prefix(count);
  }
}

void BoundedText::Inflate(std::string_view piece) {
  z_stream& stream = m_inflater->Stream;
  // Bytes after the end of the stream are ignored, as they always were.
  if (m_inflater->Ended) return;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream.avail_in = static_cast<uInt>(piece.size());
  do {
    stream.next_out = reinterpret_cast<Bytef*>(m_inflater->Block.data());
    stream.avail_out = static_cast<uInt>(m_inflater->Block.size());
    int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throw Error(ErrorKind::InvalidData, "gzip inválido em " + m_name);
    }
    Keep(std::string_view(m_inflater->Block.data(), m_inflater->Block.size() - stream.avail_out));
    if (status == Z_STREAM_END) {
      m_inflater->Ended = true;
      return;
    }
    if (status == Z_BUF_ERROR) return;
  } while (stream.avail_in > 0 || stream.avail_out == 0);
}

void BoundedText::Refuse() const {
  throw Error(ErrorKind::Format, m_name + ": documento passa do limite de " + SizeText(m_limit));
}

std::string BoundedText::SizeText(std::int64_t bytes) {
  constexpr std::int64_t kKiB = 1024;
  constexpr std::int64_t kMiB = kKiB * 1024;
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::int64_t BoundedText::AnnouncedLength(const HttpResponse& response) {
  auto header = response.Header("content-length");
  if (!header) return -1;
  std::string_view text = Trim(*header);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  // More digits than fit are simply more than any limit.
  return text.size() > 18 ? INT64_MAX : std::stoll(std::string(text));
}

}  // namespace vellmar
