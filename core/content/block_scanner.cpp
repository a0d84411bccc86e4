#include "content/block_scanner.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "content/rolling_checksum.h"

namespace vellmar {

namespace {

constexpr std::size_t kMinBuffer = 8u << 20;
constexpr int kMinFilterBits = 16;
constexpr int kMaxFilterBits = 24;
/// Filter bits per indexed block, as a power of two: 64 keeps false hits near 1.5%.
constexpr int kFilterBitsPerBlock = 6;

std::uint32_t Mix(std::uint32_t value) { return value * 0x9E3779B1u; }

bool Admits(const std::uint64_t* filter, int shift, std::uint32_t value) {
  std::uint32_t bit = Mix(value) >> shift;
  return (filter[bit >> 6] >> (bit & 63)) & 1u;
}

/// Rolls the window from `i` on until the filter admits its checksum or the window starts at
/// `last`, and returns where it stopped. The sums live in locals here, so that nothing in the
/// per-byte loop goes through memory but the bytes and the filter.
std::size_t RollToCandidate(const unsigned char* data, std::size_t i, std::size_t last, std::size_t window,
                            std::uint32_t& aOut, std::uint32_t& bOut, const std::uint64_t* filter, int shift) {
  std::uint32_t a = aOut;
  std::uint32_t b = bOut;
  const auto length = static_cast<std::uint32_t>(window);
  while (i != last && !Admits(filter, shift, RollingChecksum::Combine(a, b))) {
    unsigned char out = data[i];
    unsigned char in = data[i + window];
    a += static_cast<std::uint32_t>(in) - out;
    b += a - length * out;
    ++i;
  }
  aOut = a;
  bOut = b;
  return i;
}

std::int64_t ExistingFileLength(const std::filesystem::path& path) {
  std::error_code error;
  auto length = std::filesystem::file_size(path, error);
  if (error) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path) + ": " + error.message());
  return static_cast<std::int64_t>(length);
}

}  // namespace

/// One scan of one older file: a sliding buffer over the file and the offsets found so far.
class BlockScanner::Pass {
 public:
  Pass(const BlockScanner& scanner, const std::filesystem::path& old, const std::stop_token& cancel)
      : m_scanner(scanner),
        m_signature(scanner.m_signature),
        m_path(old),
        m_cancel(cancel),
        m_in(old, std::ios::binary),
        m_size(ExistingFileLength(old)),
        m_found(scanner.m_signature.Blocks.size(), kMissing) {
    if (!m_in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(old));
  }

  std::vector<std::int64_t> Run() {
    if (!m_scanner.m_index.empty()) Roll();
    MatchShortTail();
    return std::move(m_found);
  }

 private:
  void Roll() {
    const std::int64_t blockSize = m_signature.BlockSize;
    const std::size_t window = m_signature.BlockSize;
    m_buffer.resize(std::max<std::size_t>(kMinBuffer, 4 * window));
    std::int64_t position = 0;
    bool fresh = true;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    const std::uint32_t length = m_signature.BlockSize;
    const std::uint64_t* filter = m_scanner.m_filter.data();
    const int shift = m_scanner.m_filterShift;
    while (position + blockSize <= m_size) {
      ThrowIfCancelled(m_cancel);
      Fill(position);
      const unsigned char* data = m_buffer.data();
      std::size_t i = static_cast<std::size_t>(position - m_bufferStart);
      if (fresh) {
        // Data in place or moved as a whole continues with the block after the one just found:
        // one strong hash settles that without rolling.
        if (MatchesExpected(data + i, m_bufferStart + static_cast<std::int64_t>(i))) {
          position = m_bufferStart + static_cast<std::int64_t>(i) + blockSize;
          continue;
        }
        RollingChecksum sum = RollingChecksum::Of(data + i, window);
        a = sum.A();
        b = sum.B();
        fresh = false;
      }
      const std::size_t last = m_bufferLength - window;  // the last start whose window is in the buffer
      bool matched = false;
      for (;;) {
        i = RollToCandidate(data, i, last, window, a, b, filter, shift);
        if (Admits(filter, shift, RollingChecksum::Combine(a, b)) &&
            TryMatch(RollingChecksum::Combine(a, b), data + i, m_bufferStart + static_cast<std::int64_t>(i))) {
          matched = true;
          break;
        }
        if (i == last) break;
        unsigned char out = data[i];
        unsigned char in = data[i + window];
        a += static_cast<std::uint32_t>(in) - out;
        b += a - length * out;
        ++i;
      }
      if (matched) {
        position = m_bufferStart + static_cast<std::int64_t>(i) + blockSize;
        fresh = true;
        continue;
      }
      position = m_bufferStart + static_cast<std::int64_t>(i);
      if (position + blockSize >= m_size) break;
      // The window reached the end of the buffer: roll it one byte on across the refill.
      Fill(position);
      std::size_t at = static_cast<std::size_t>(position - m_bufferStart);
      unsigned char out = m_buffer[at];
      unsigned char in = m_buffer[at + window];
      a += static_cast<std::uint32_t>(in) - out;
      b += a - length * out;
      ++position;
    }
  }

  /// Makes the buffer hold the window at `position` and the byte after it (when the file has one).
  void Fill(std::int64_t position) {
    const std::int64_t need = std::min<std::int64_t>(position + m_signature.BlockSize + 1, m_size);
    if (position >= m_bufferStart && need <= m_bufferStart + static_cast<std::int64_t>(m_bufferLength)) return;
    std::size_t keep = 0;
    if (position >= m_bufferStart && position < m_bufferStart + static_cast<std::int64_t>(m_bufferLength)) {
      std::size_t from = static_cast<std::size_t>(position - m_bufferStart);
      keep = m_bufferLength - from;
      std::memmove(m_buffer.data(), m_buffer.data() + from, keep);
    } else {
      m_in.clear();
      m_in.seekg(position);
    }
    m_bufferStart = position;
    m_bufferLength = keep;
    std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(m_buffer.size()), m_size - position);
    while (static_cast<std::int64_t>(m_bufferLength) < wanted) {
      m_in.read(reinterpret_cast<char*>(m_buffer.data()) + m_bufferLength,
                static_cast<std::streamsize>(wanted - static_cast<std::int64_t>(m_bufferLength)));
      if (m_in.gcount() <= 0) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(m_path));
      m_bufferLength += static_cast<std::size_t>(m_in.gcount());
    }
  }

  /// Records `offset` for every block with this checksum whose strong hash equals the window's.
  bool TryMatch(std::uint32_t value, const unsigned char* window, std::int64_t offset) {
    if (!m_scanner.Indexed(value)) return false;
    return Record(value, BlockSignature::StrongHash(window, m_signature.BlockSize), offset);
  }

  /// Whether the window holds the block that follows the last one found; records it when so.
  bool MatchesExpected(const unsigned char* window, std::int64_t offset) {
    if (m_expected < 0) return false;
    const BlockSignature::Block& block = m_signature.Blocks[static_cast<std::size_t>(m_expected)];
    BlockSignature::Strong strong = BlockSignature::StrongHash(window, m_signature.BlockSize);
    m_expected = -1;
    if (strong != block.Hash) return false;
    return Record(block.Checksum, strong, offset);
  }

  /// Records `offset` for every block with this checksum and strong hash; true when there is one.
  bool Record(std::uint32_t value, const BlockSignature::Strong& strong, std::int64_t offset) {
    const auto& index = m_scanner.m_index;
    auto range = std::equal_range(index.begin(), index.end(), std::pair<std::uint32_t, std::uint32_t>{value, 0},
                                  [](const auto& x, const auto& y) { return x.first < y.first; });
    std::int64_t first = -1;
    for (auto it = range.first; it != range.second; ++it) {
      if (m_signature.Blocks[it->second].Hash != strong) continue;
      if (first < 0) first = it->second;
      if (m_found[it->second] == kMissing) m_found[it->second] = offset;
    }
    if (first < 0) return false;
    std::size_t next = static_cast<std::size_t>(first) + 1;
    bool full = next < m_signature.Blocks.size() && m_signature.BlockLength(next) == m_signature.BlockSize;
    m_expected = full ? static_cast<std::int64_t>(next) : -1;
    return true;
  }

  /// A last block shorter than the others cannot take part in the rolling scan; it is looked for
  /// at the end of the older file and at its own offset.
  void MatchShortTail() {
    if (m_signature.Blocks.empty()) return;
    std::size_t tail = m_signature.Blocks.size() - 1;
    std::int64_t length = m_signature.BlockLength(tail);
    if (length == m_signature.BlockSize || length > m_size) return;
    std::int64_t candidates[] = {m_size - length, static_cast<std::int64_t>(tail) * m_signature.BlockSize};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    for (std::int64_t offset : candidates) {
      if (offset < 0 || offset + length > m_size) continue;
      m_in.clear();
      m_in.seekg(offset);
      m_in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
      if (m_in.gcount() != length) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(m_path));
      const BlockSignature::Block& block = m_signature.Blocks[tail];
      if (RollingChecksum::Of(bytes.data(), bytes.size()).Value() == block.Checksum &&
          BlockSignature::StrongHash(bytes.data(), bytes.size()) == block.Hash) {
        m_found[tail] = offset;
        return;
      }
    }
  }

  const BlockScanner& m_scanner;
  const BlockSignature& m_signature;
  const std::filesystem::path& m_path;
  const std::stop_token& m_cancel;
  std::ifstream m_in;
  const std::int64_t m_size;
  std::vector<std::int64_t> m_found;
  std::vector<unsigned char> m_buffer;
  std::int64_t m_bufferStart = 0;
  std::size_t m_bufferLength = 0;
  /// The block to try first at the next window after a match; -1 for none.
  std::int64_t m_expected = -1;
};

BlockScanner::BlockScanner(const BlockSignature& signature) : m_signature(signature) {
  for (std::size_t i = 0; i < signature.Blocks.size(); ++i) {
    if (signature.BlockLength(i) == signature.BlockSize)
      m_index.emplace_back(signature.Blocks[i].Checksum, static_cast<std::uint32_t>(i));
  }
  std::sort(m_index.begin(), m_index.end());
  int bits = kMinFilterBits;
  while (bits < kMaxFilterBits && (std::size_t{1} << bits) < (m_index.size() << kFilterBitsPerBlock)) ++bits;
  m_filterShift = 32 - bits;
  m_filter.assign((std::size_t{1} << bits) / 64, 0);
  for (const auto& [checksum, block] : m_index) {
    std::uint32_t bit = Mix(checksum) >> m_filterShift;
    m_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
}

bool BlockScanner::Indexed(std::uint32_t checksum) const {
  return std::binary_search(m_index.begin(), m_index.end(), std::pair<std::uint32_t, std::uint32_t>{checksum, 0},
                            [](const auto& x, const auto& y) { return x.first < y.first; });
}

std::vector<std::int64_t> BlockScanner::Scan(const std::filesystem::path& old, const std::stop_token& cancel) const {
  return Pass(*this, old, cancel).Run();
}

}  // namespace vellmar
