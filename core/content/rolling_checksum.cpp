#include "content/rolling_checksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellmar {

namespace {

#if defined(__SSE2__)
std::uint64_t Lanes64(__m128i value) {
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), value);
  return lanes[0] + lanes[1];
}

std::uint32_t Lanes32(__m128i value) {
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), value);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

/// The sums over whole 16-byte chunks. Per chunk c with byte sum Sc, the weighted sum is
/// 16 * c * Sc plus the sum of j * x within the chunk; the first part is gathered as
/// (C - 1) * S - Q, where Q adds up, chunk by chunk, the byte sum of the chunks before.
std::size_t ChunkSums(const unsigned char* data, std::size_t length, std::uint32_t& plain, std::uint32_t& weighted) {
  const std::size_t chunks = length / 16;
  if (chunks == 0) return 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  __m128i sum = zero;
  __m128i before = zero;
  __m128i local = zero;
  for (std::size_t c = 0; c < chunks; ++c) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * c));
    before = _mm_add_epi64(before, sum);
    sum = _mm_add_epi64(sum, _mm_sad_epu8(bytes, zero));
    local = _mm_add_epi32(local, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), low));
    local = _mm_add_epi32(local, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), high));
  }
  auto s = static_cast<std::uint32_t>(Lanes64(sum));
  auto q = static_cast<std::uint32_t>(Lanes64(before));
  plain += s;
  weighted += 16u * (static_cast<std::uint32_t>(chunks - 1) * s - q) + Lanes32(local);
  return chunks * 16;
}
#else
std::size_t ChunkSums(const unsigned char*, std::size_t, std::uint32_t&, std::uint32_t&) { return 0; }
#endif

}  // namespace

void RollingChecksum::Sums(const unsigned char* data, std::size_t length, std::uint32_t& plain,
                           std::uint32_t& weighted) {
  std::size_t done = ChunkSums(data, length, plain, weighted);
  std::uint32_t s = 0;
  std::uint32_t t = 0;
  for (std::size_t i = done; i < length; ++i) {
    s += data[i];
    t += static_cast<std::uint32_t>(i) * data[i];
  }
  plain += s;
  weighted += t;
}

}  // namespace vellmar
