#include "content/block_scanner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "content/rolling_checksum.h"
#include "platform/file_system.h"
#include "platform/read_only_file.h"

namespace vellmar {

namespace {

constexpr std::size_t kMinBuffer = 8u << 20;

// The filter has 2^14 words of 64 bits, 2^15 above 8,192 indexed blocks (at most 256 KiB, so that
// it stays in a core's second-level cache beside the data): 0.8% of the offsets of an unrelated file
// pass it at 16,384 blocks (1 GiB in 64 KiB blocks), 3% at the most blocks a signature holds. A
// checksum's slot comes from 16-bit arithmetic on the low halves of its two sums (all the checksum
// holds), so that vector code computes eight slots at once.
constexpr int kMinFilterBits = 14;
constexpr int kMaxFilterBits = 15;
constexpr std::uint16_t kMixSum = 0x9E37;
constexpr std::uint16_t kMixWeighted = 0x79B9;
constexpr std::uint16_t kMixBit = 0xC2B3;

/// The word (high half) and the bit (low six bits) of the filter for the checksum with these
/// sums, in a filter of 2^(16 - shift) words.
std::uint32_t SlotOf(std::uint32_t a, std::uint32_t b, int shift) {
  auto mixed = static_cast<std::uint16_t>(a ^ (b * kMixWeighted));
  auto word = static_cast<std::uint16_t>(static_cast<std::uint16_t>(std::uint32_t{mixed} * kMixSum) >> shift);
  auto bit = static_cast<std::uint16_t>(static_cast<std::uint16_t>(b * kMixBit) >> 10);
  return (std::uint32_t{word} << 16) | bit;
}

bool Admits(const std::uint64_t* filter, std::uint32_t slot) { return (filter[slot >> 16] >> (slot & 63)) & 1u; }

void RollOne(const unsigned char* data, std::size_t i, std::size_t window, std::uint32_t& a, std::uint32_t& b) {
  unsigned char out = data[i];
  unsigned char in = data[i + window];
  a += static_cast<std::uint32_t>(in) - out;
  b += a - static_cast<std::uint32_t>(window) * out;
}

#if defined(__SSE2__)
/// Prefix sums of eight 16-bit lanes.
[[gnu::always_inline]] inline __m128i Prefix(__m128i v) {
  v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
  v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
  return _mm_add_epi16(v, _mm_slli_si128(v, 8));
}

/// The last of eight 16-bit lanes in every lane.
[[gnu::always_inline]] inline __m128i Last(__m128i v) {
  v = _mm_shufflehi_epi16(v, 0xFF);
  return _mm_unpackhi_epi64(v, v);
}

/// Eight steps of the roll at once, modulo 2^16 (exact for the checksum, which keeps 16 bits of
/// each sum): `a` and `b` hold the sums before in every lane and get those after the last step;
/// `outs` and `ins` are the leaving and joining bytes. Returns the sums after each step in
/// `stepA`, `stepB`.
[[gnu::always_inline]] inline void RollEight(__m128i outs, __m128i ins, __m128i length, __m128i& a, __m128i& b,
                                             __m128i& stepA, __m128i& stepB) {
  stepA = _mm_add_epi16(a, Prefix(_mm_sub_epi16(ins, outs)));
  stepB = _mm_add_epi16(b, Prefix(_mm_sub_epi16(stepA, _mm_mullo_epi16(outs, length))));
  a = Last(stepA);
  b = Last(stepB);
}

/// The filter slots (SlotOf) of eight checksums, as two vectors of four.
[[gnu::always_inline]] inline void SlotsOf(__m128i a, __m128i b, __m128i shift, __m128i& low, __m128i& high) {
  __m128i mixed = _mm_xor_si128(a, _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(kMixWeighted))));
  __m128i word = _mm_srl_epi16(_mm_mullo_epi16(mixed, _mm_set1_epi16(static_cast<short>(kMixSum))), shift);
  __m128i bit = _mm_srli_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(kMixBit))), 10);
  low = _mm_unpacklo_epi16(bit, word);
  high = _mm_unpackhi_epi16(bit, word);
}
#endif

std::uint64_t ChecksumHash(std::uint32_t value, int bits) {
  return (std::uint64_t{value} * 0x9E3779B97F4A7C15ull) >> (64 - bits);
}

std::int64_t ExistingFileLength(const std::filesystem::path& path) {
  std::error_code error;
  auto length = platform::FileSize(path, error);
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
        m_in(platform::ReadOnlyFile::Open(old)),
        m_size(ExistingFileLength(old)),
        m_found(scanner.m_signature.Blocks.size(), kMissing) {
    if (!m_in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(old));
  }

  std::int64_t Size() const { return m_size; }

  std::vector<std::int64_t> Run() {
    if (!m_scanner.m_index.empty()) Roll(0, m_size);
    MatchShortTail();
    return std::move(m_found);
  }

  /// Scans the windows that lie within [begin, end); returns the bytes of the blocks found there.
  std::int64_t Sample(std::int64_t begin, std::int64_t end) {
    if (m_scanner.m_index.empty()) return 0;
    std::int64_t before = m_matched;
    Roll(begin, end);
    return m_matched - before;
  }

 private:
  void Roll(std::int64_t begin, std::int64_t end) {
    const std::int64_t blockSize = m_signature.BlockSize;
    const std::size_t window = m_signature.BlockSize;
    m_buffer.resize(std::max<std::size_t>(kMinBuffer, 4 * window));
    // A buffer filled for another range may hold bytes past this one's end.
    m_bufferLength = 0;
    m_end = end;
    m_expected = -1;
    std::int64_t position = begin;
    bool fresh = true;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    const std::uint64_t* filter = m_scanner.m_filter.data();
    while (position + blockSize <= end) {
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
        i = RollToCandidate(data, i, last, window, a, b);
        if (Candidate(filter, a, b) &&
            TryMatch(RollingChecksum::Combine(a, b), data + i, m_bufferStart + static_cast<std::int64_t>(i))) {
          matched = true;
          break;
        }
        if (i == last) break;
        RollOne(data, i, window, a, b);
        ++i;
      }
      if (matched) {
        position = m_bufferStart + static_cast<std::int64_t>(i) + blockSize;
        fresh = true;
        continue;
      }
      position = m_bufferStart + static_cast<std::int64_t>(i);
      if (position + blockSize >= end) break;
      // The window reached the end of the buffer: roll it one byte on across the refill.
      Fill(position);
      RollOne(m_buffer.data(), static_cast<std::size_t>(position - m_bufferStart), window, a, b);
      ++position;
    }
  }

  /// Rolls the window from `i` on until its checksum is one of the signature's or the window
  /// starts at `last`, and returns where it stopped; `aOut` and `bOut` hold the sums there (the
  /// checksum's 16 bits of each are exact, the rest is not kept). Offsets are rolled sixteen at a
  /// time and their sixteen filter bits tested with one branch, so that an offset the filter
  /// rules out costs a few vector instructions, one load and one shift.
  std::size_t RollToCandidate(const unsigned char* data, std::size_t i, std::size_t last, std::size_t window,
                              std::uint32_t& aOut, std::uint32_t& bOut) const {
    const std::uint64_t* filter = m_scanner.m_filter.data();
    std::uint32_t a = aOut;
    std::uint32_t b = bOut;
    if (Candidate(filter, a, b)) return i;
#if defined(__SSE2__)
    if (last - i >= 16) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i length = _mm_set1_epi16(static_cast<short>(window & 0xFFFF));
      __m128i sumA = _mm_set1_epi16(static_cast<short>(a));
      __m128i sumB = _mm_set1_epi16(static_cast<short>(b));
      const __m128i shift = _mm_cvtsi32_si128(m_scanner.m_filterShift);
      alignas(16) std::uint32_t slots[16];
      alignas(16) std::uint16_t stepAs[16];
      alignas(16) std::uint16_t stepBs[16];
      for (; last - i >= 16; i += 16) {
        __m128i outs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i ins = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + window));
        __m128i a0, b0, a1, b1;
        RollEight(_mm_unpacklo_epi8(outs, zero), _mm_unpacklo_epi8(ins, zero), length, sumA, sumB, a0, b0);
        RollEight(_mm_unpackhi_epi8(outs, zero), _mm_unpackhi_epi8(ins, zero), length, sumA, sumB, a1, b1);
        __m128i s0, s1, s2, s3;
        SlotsOf(a0, b0, shift, s0, s1);
        SlotsOf(a1, b1, shift, s2, s3);
        _mm_store_si128(reinterpret_cast<__m128i*>(slots), s0);
        _mm_store_si128(reinterpret_cast<__m128i*>(slots + 4), s1);
        _mm_store_si128(reinterpret_cast<__m128i*>(slots + 8), s2);
        _mm_store_si128(reinterpret_cast<__m128i*>(slots + 12), s3);
        std::uint64_t hits = 0;
#pragma GCC unroll 16
        for (std::uint32_t slot : slots) hits |= filter[slot >> 16] >> (slot & 63);
        if ((hits & 1u) == 0) continue;
        _mm_store_si128(reinterpret_cast<__m128i*>(stepAs), a0);
        _mm_store_si128(reinterpret_cast<__m128i*>(stepAs + 8), a1);
        _mm_store_si128(reinterpret_cast<__m128i*>(stepBs), b0);
        _mm_store_si128(reinterpret_cast<__m128i*>(stepBs + 8), b1);
        for (std::size_t j = 0; j < 16; ++j) {
          if (!Admits(filter, slots[j]) || !m_scanner.Indexed(RollingChecksum::Combine(stepAs[j], stepBs[j]))) continue;
          aOut = stepAs[j];
          bOut = stepBs[j];
          return i + j + 1;
        }
      }
      a = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sumA)) & 0xFFFFu;
      b = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sumB)) & 0xFFFFu;
    }
#endif
    while (i != last) {
      RollOne(data, i, window, a, b);
      ++i;
      if (Candidate(filter, a, b)) break;
    }
    aOut = a;
    bOut = b;
    return i;
  }

  bool Candidate(const std::uint64_t* filter, std::uint32_t a, std::uint32_t b) const {
    return Admits(filter, SlotOf(a, b, m_scanner.m_filterShift)) && m_scanner.Indexed(RollingChecksum::Combine(a, b));
  }

  /// Makes the buffer hold the window at `position` and the byte after it (when the range has one),
  /// and nothing past the range.
  void Fill(std::int64_t position) {
    const std::int64_t need = std::min<std::int64_t>(position + m_signature.BlockSize + 1, m_end);
    if (position >= m_bufferStart && need <= m_bufferStart + static_cast<std::int64_t>(m_bufferLength)) return;
    std::size_t keep = 0;
    if (position >= m_bufferStart && position < m_bufferStart + static_cast<std::int64_t>(m_bufferLength)) {
      std::size_t from = static_cast<std::size_t>(position - m_bufferStart);
      keep = m_bufferLength - from;
      std::memmove(m_buffer.data(), m_buffer.data() + from, keep);
    }
    m_bufferStart = position;
    m_bufferLength = keep;
    std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(m_buffer.size()), m_end - position);
    while (static_cast<std::int64_t>(m_bufferLength) < wanted) {
      std::size_t got =
          m_in->ReadAt(static_cast<std::uint64_t>(position) + m_bufferLength,
                       std::span<char>(reinterpret_cast<char*>(m_buffer.data()) + m_bufferLength,
                                       static_cast<std::size_t>(wanted - static_cast<std::int64_t>(m_bufferLength))));
      if (got == 0) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(m_path));
      m_bufferLength += got;
    }
  }

  /// Records `offset` for every block with this (indexed) checksum whose strong hash equals the window's.
  bool TryMatch(std::uint32_t value, const unsigned char* window, std::int64_t offset) {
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
    m_matched += m_signature.BlockSize;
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
      std::span<char> into(reinterpret_cast<char*>(bytes.data()), bytes.size());
      if (platform::ReadFullyAt(*m_in, static_cast<std::uint64_t>(offset), into) != into.size())
        throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(m_path));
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
  std::optional<platform::ReadOnlyFile> m_in;
  const std::int64_t m_size;
  std::vector<std::int64_t> m_found;
  std::vector<unsigned char> m_buffer;
  std::int64_t m_bufferStart = 0;
  std::size_t m_bufferLength = 0;
  /// The end of the range being scanned.
  std::int64_t m_end = 0;
  /// The block to try first at the next window after a match; -1 for none.
  std::int64_t m_expected = -1;
  /// Bytes of the windows found so far.
  std::int64_t m_matched = 0;
};

BlockScanner::BlockScanner(const BlockSignature& signature) : m_signature(signature) {
  for (std::size_t i = 0; i < signature.Blocks.size(); ++i) {
    if (signature.BlockLength(i) == signature.BlockSize)
      m_index.emplace_back(signature.Blocks[i].Checksum, static_cast<std::uint32_t>(i));
  }
  std::sort(m_index.begin(), m_index.end());
  int bits = kMinFilterBits;
  while (bits < kMaxFilterBits && (std::size_t{1} << bits) < 2 * m_index.size()) ++bits;
  m_filterShift = 16 - bits;
  m_filter.assign(std::size_t{1} << bits, 0);
  m_checksumBits = 4;
  while ((std::size_t{1} << m_checksumBits) < 2 * m_index.size()) ++m_checksumBits;
  m_checksums.assign(std::size_t{1} << m_checksumBits, 0);
  const std::size_t mask = m_checksums.size() - 1;
  for (const auto& [checksum, block] : m_index) {
    std::uint32_t slot = SlotOf(checksum & 0xFFFFu, checksum >> 16, m_filterShift);
    m_filter[slot >> 16] |= std::uint64_t{1} << (slot & 63);
    const std::uint64_t entry = (std::uint64_t{1} << 32) | checksum;
    for (std::size_t at = ChecksumHash(checksum, m_checksumBits);; at = (at + 1) & mask) {
      if (m_checksums[at] == entry) break;
      if (m_checksums[at] != 0) continue;
      m_checksums[at] = entry;
      break;
    }
  }
}

bool BlockScanner::Indexed(std::uint32_t checksum) const {
  const std::uint64_t entry = (std::uint64_t{1} << 32) | checksum;
  const std::size_t mask = m_checksums.size() - 1;
  for (std::size_t at = ChecksumHash(checksum, m_checksumBits);; at = (at + 1) & mask) {
    if (m_checksums[at] == entry) return true;
    if (m_checksums[at] == 0) return false;
  }
}

std::vector<std::int64_t> BlockScanner::Scan(const std::filesystem::path& old, const std::stop_token& cancel) const {
  return Pass(*this, old, cancel).Run();
}

std::optional<std::vector<std::int64_t>> BlockScanner::ScanIfShared(const std::filesystem::path& old,
                                                                    const std::stop_token& cancel,
                                                                    const ScanSampling& sampling) const {
  Pass pass(*this, old, cancel);
  const std::int64_t size = pass.Size();
  const std::int64_t window = std::max(sampling.WindowBytes, sampling.WindowBlocks * m_signature.BlockSize);
  const std::int64_t sampled = window * sampling.Windows;
  // A sample of most of the file saves nothing over the whole scan.
  if (size < sampling.MinFileSize || sampling.Windows < 2 || 2 * sampled > size) return pass.Run();
  std::int64_t matched = 0;
  for (int k = 0; k < sampling.Windows; ++k) {
    std::int64_t begin = (size - window) / (sampling.Windows - 1) * k;
    matched += pass.Sample(begin, begin + window);
  }
  if (matched * 100 < sampling.MinSharedPercent * sampled) return std::nullopt;
  return pass.Run();
}

}  // namespace vellmar
