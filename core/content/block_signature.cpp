/*
 * Describes a file as a list of equal blocks, each with a rolling checksum and a 128-bit XXH3
 * hash, and converts that list to bytes and back. OfFile chooses the block size and streams the
 * file through a BlockSignatureBuilder, which cuts the input at block borders whatever the size of
 * the pieces. Serialize and Parse share one little-endian layout, and Parse lets LengthFromHeader
 * check the header before it reads a record. The streamed hash and the one-shot StrongHash must
 * give the same bytes, because BlockScanner compares one with the other.
 */
#include "content/block_signature.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <optional>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "content/asset_channel.h"
#include "content/rolling_checksum.h"
#include "platform/file_system.h"
#include "platform/read_only_file.h"

namespace vellmar {

namespace {

constexpr std::string_view kMagic = "VLMBLKS\n";
constexpr std::size_t kReadPiece = 1 << 20;

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Goes from the highest byte down, so 00 00 01 00 gives 0x10000. The cast to unsigned char stops a
// byte of 0x80 or more from sign-extending over the others. The caller makes sure that `at +
// width` lies within `bytes`.
std::uint64_t GetLe(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

[[noreturn]] void Malformed(const std::string& why) { throw Error(ErrorKind::Format, "assinatura de blocos: " + why); }

}  // namespace

struct BlockSignatureBuilder::StrongState {
  XXH3_state_t State;
};

std::string BlockSignature::KeyOf(std::string_view sha256) { return AssetChannel::ObjectKey(sha256) + ".blocks"; }

std::uint32_t BlockSignature::BlockSizeFor(std::int64_t fileSize) {
  // Doubling stops at kMaxBlockSize even if the count is still above kMaxBlocks, so a huge file
  // can exceed that count.
  std::uint32_t size = kDefaultBlockSize;
  while (size < kMaxBlockSize && BlockCount(fileSize, size) > kMaxBlocks) size *= 2;
  return size;
}

std::int64_t BlockSignature::BlockCount(std::int64_t fileSize, std::uint32_t blockSize) {
  // With 65,536-byte blocks, 65,536 bytes give 65,535 / 65,536 + 1 = 1 block and 65,537 bytes give
  // 2.
  if (fileSize <= 0 || blockSize == 0) return 0;
  // Rounded up without adding first: a size from a manifest may be as large as the type holds.
  return (fileSize - 1) / blockSize + 1;
}

// The smallest block size gives the most records, so no header that LengthFromHeader accepts for
// this file size asks for more.
std::int64_t BlockSignature::MaxBytesFor(std::int64_t fileSize) {
  return static_cast<std::int64_t>(kHeaderSize) +
         BlockCount(fileSize, kMinBlockSize) * static_cast<std::int64_t>(kRecordSize);
}

std::optional<std::int64_t> BlockSignature::LengthFromHeader(std::string_view header) {
  if (header.size() < kHeaderSize || header.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  if (GetLe(header, 8, 4) != kFormatVersion) return std::nullopt;
  auto blockSize = static_cast<std::uint32_t>(GetLe(header, 12, 4));
  std::uint64_t fileSize = GetLe(header, 16, 8);
  std::uint64_t count = GetLe(header, 24, 8);
  if (!IsPowerOfTwo(blockSize) || blockSize < kMinBlockSize || blockSize > kMaxBlockSize) return std::nullopt;
  // Also keeps the cast to a signed type below from turning negative.
  if (fileSize > static_cast<std::uint64_t>(INT64_MAX) / 2) return std::nullopt;
  // The count follows from the two sizes, so a header cannot claim more records than its file size
  // implies.
  if (count != static_cast<std::uint64_t>(BlockCount(static_cast<std::int64_t>(fileSize), blockSize)))
    return std::nullopt;
  return static_cast<std::int64_t>(kHeaderSize + count * kRecordSize);
}

BlockSignature BlockSignature::Parse(std::string_view bytes) {
  std::optional<std::int64_t> length = LengthFromHeader(bytes);
  if (!length) Malformed("cabeçalho inválido");
  // An exact match rejects cut-off and trailing bytes alike, and keeps the reads in the record
  // loop in range.
  if (static_cast<std::int64_t>(bytes.size()) != *length) {
    Malformed(std::to_string(bytes.size()) + " bytes, o cabeçalho pede " + std::to_string(*length));
  }
  BlockSignature signature;
  signature.BlockSize = static_cast<std::uint32_t>(GetLe(bytes, 12, 4));
  signature.FileSize = static_cast<std::int64_t>(GetLe(bytes, 16, 8));
  std::size_t count = (bytes.size() - kHeaderSize) / kRecordSize;
  signature.Blocks.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kHeaderSize + i * kRecordSize;
    signature.Blocks[i].Checksum = static_cast<std::uint32_t>(GetLe(bytes, at, 4));
    for (std::size_t k = 0; k < 16; ++k) signature.Blocks[i].Hash[k] = static_cast<std::uint8_t>(bytes[at + 4 + k]);
  }
  return signature;
}

// The order and widths here fix the offsets LengthFromHeader and Parse read: version at 8, block
// size at 12, file size at 16, count at 24.
std::string BlockSignature::Serialize() const {
  std::string out;
  out.reserve(kHeaderSize + Blocks.size() * kRecordSize);
  out.append(kMagic);
  PutU32(out, kFormatVersion);
  PutU32(out, BlockSize);
  PutU64(out, static_cast<std::uint64_t>(FileSize));
  PutU64(out, Blocks.size());
  for (const Block& block : Blocks) {
    PutU32(out, block.Checksum);
    out.append(reinterpret_cast<const char*>(block.Hash.data()), block.Hash.size());
  }
  return out;
}

BlockSignature::Strong BlockSignature::StrongHash(const void* data, std::size_t length) {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so signatures match between machines of different
  // endianness.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(data, length));
  Strong strong;
  for (std::size_t i = 0; i < strong.size(); ++i) strong[i] = canonical.digest[i];
  return strong;
}

std::int64_t BlockSignature::BlockLength(std::size_t index) const {
  std::int64_t start = static_cast<std::int64_t>(index) * BlockSize;
  // For 150,000 bytes in 65,536-byte blocks, block 2 starts at 131,072 and has 18,928 bytes.
  return std::min<std::int64_t>(BlockSize, FileSize - start);
}

BlockSignature BlockSignature::OfFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::error_code error;
  auto size = static_cast<std::int64_t>(platform::FileSize(path, error));
  if (error) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path) + ": " + error.message());
  std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(path);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  BlockSignatureBuilder builder(size, BlockSizeFor(size));
  std::vector<char> buffer(kReadPiece);
  for (std::uint64_t offset = 0;;) {
    ThrowIfCancelled(cancel);
    std::size_t got = in->ReadAt(offset, buffer);
    // Reads to the real end, not to `size`, so a file that grew or shrank meanwhile fails the
    // check in Finish.
    if (got == 0) break;
    builder.Update(buffer.data(), got);
    offset += got;
  }
  return builder.Finish();
}

BlockSignatureBuilder::BlockSignatureBuilder(std::int64_t fileSize, std::uint32_t blockSize)
    : m_strong(new StrongState) {
  m_signature.BlockSize = blockSize;
  m_signature.FileSize = fileSize;
  m_signature.Blocks.reserve(static_cast<std::size_t>(BlockSignature::BlockCount(fileSize, blockSize)));
  XXH3_128bits_reset(&m_strong->State);
}

BlockSignatureBuilder::~BlockSignatureBuilder() { delete m_strong; }

void BlockSignatureBuilder::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t take = std::min<std::size_t>(size, m_signature.BlockSize - m_inBlock);
    // Over a piece of n bytes starting with sums (a, b): a += S and b += n * a + n * S - T, where
    // S is the sum of the piece's bytes and T the sum of j * xj within the piece.
    std::uint32_t plain = 0;
    std::uint32_t weighted = 0;
    RollingChecksum::Sums(bytes, take, plain, weighted);
    auto n = static_cast<std::uint32_t>(take);
    // Needs the old m_a, so it comes before m_a changes. Bytes 1, 2 then 3: the first piece gives
    // a = 3, b = 2 * 3 - 2 = 4; the second gives b = 4 + 3 + 3 = 10, the same as 3 * 1 + 2 * 2 + 3
    // in one piece.
    m_b += n * m_a + n * plain - weighted;
    m_a += plain;
    XXH3_128bits_update(&m_strong->State, bytes, take);
    m_inBlock += n;
    m_seen += static_cast<std::int64_t>(take);
    bytes += take;
    size -= take;
    if (m_inBlock == m_signature.BlockSize) CloseBlock();
  }
}

void BlockSignatureBuilder::CloseBlock() {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&m_strong->State));
  BlockSignature::Block block;
  block.Checksum = RollingChecksum::Combine(m_a, m_b);
  for (std::size_t i = 0; i < block.Hash.size(); ++i) block.Hash[i] = canonical.digest[i];
  m_signature.Blocks.push_back(block);
  m_a = 0;
  m_b = 0;
  m_inBlock = 0;
  XXH3_128bits_reset(&m_strong->State);
}

BlockSignature BlockSignatureBuilder::Finish() {
  // Only a short last block is still open here; an empty file or one of whole blocks adds none.
  if (m_inBlock > 0) CloseBlock();
  if (m_seen != m_signature.FileSize) {
    throw Error(ErrorKind::InvalidData, "assinatura de blocos: " + std::to_string(m_seen) + " bytes em vez de " +
                                            std::to_string(m_signature.FileSize));
  }
  return std::move(m_signature);
}

}  // namespace vellmar
