#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmar {

/// The block signature of one store object, stored beside it as "objects/<aa>/<sha256>.blocks": the
/// file cut into blocks of one size (the last may be shorter), and per block its rolling checksum
/// and a 128-bit strong hash (XXH3-128). A client holding an older version of the file finds with
/// it the blocks it already has, at any offset, and fetches only the rest. The strong hash only has
/// to rule out accidental matches; the object's SHA-256 stays the integrity check.
struct BlockSignature {
  using Strong = std::array<std::uint8_t, 16>;

  struct Block {
    std::uint32_t Checksum = 0;
    Strong Hash{};

    bool operator==(const Block&) const = default;
  };

  std::uint32_t BlockSize = 0;
  std::int64_t FileSize = 0;
  std::vector<Block> Blocks;

  bool operator==(const BlockSignature&) const = default;

  static constexpr std::uint32_t kFormatVersion = 1;
  static constexpr std::size_t kHeaderSize = 32;
  static constexpr std::size_t kRecordSize = 20;
  static constexpr std::uint32_t kMinBlockSize = 4096;
  static constexpr std::uint32_t kMaxBlockSize = 64u << 20;
  static constexpr std::uint32_t kDefaultBlockSize = 64u << 10;
  /// Files up to this many blocks of the default size keep it; larger ones double it until they fit.
  static constexpr std::int64_t kMaxBlocks = 65536;

  /// The store key of the signature of the object `sha256`: its object key + ".blocks".
  static std::string KeyOf(std::string_view sha256);
  /// The block size the publisher uses for a file of `fileSize` bytes: 64 KiB, doubled while the
  /// file would have more than kMaxBlocks blocks (a signature stays far below 0.1% of its file).
  static std::uint32_t BlockSizeFor(std::int64_t fileSize);
  /// The longest signature any valid block size gives a file of `fileSize` bytes.
  static std::int64_t MaxBytesFor(std::int64_t fileSize);
  /// The exact length of the signature whose first kHeaderSize bytes are `header`; none when they
  /// are no valid header.
  static std::optional<std::int64_t> LengthFromHeader(std::string_view header);

  /// Parses a signature; a Format error when it is malformed or its figures do not agree.
  static BlockSignature Parse(std::string_view bytes);
  /// The stored form (little-endian header, then one record per block).
  std::string Serialize() const;

  /// The signature of the file at `path` with the block size BlockSizeFor gives it. Raises an Io
  /// error when the file cannot be read, CancelledError when `cancel` fires.
  static BlockSignature OfFile(const std::filesystem::path& path, const std::stop_token& cancel = {});

  /// The strong hash of `length` bytes.
  static Strong StrongHash(const void* data, std::size_t length);
  /// The length of block `index` (the last one may be shorter than BlockSize).
  std::int64_t BlockLength(std::size_t index) const;
  /// The number of blocks a file of `fileSize` bytes has with blocks of `blockSize` bytes.
  static std::int64_t BlockCount(std::int64_t fileSize, std::uint32_t blockSize);
};

/// Builds a block signature from a file's bytes handed over in pieces of any size, in order.
class BlockSignatureBuilder {
 public:
  BlockSignatureBuilder(std::int64_t fileSize, std::uint32_t blockSize);
  ~BlockSignatureBuilder();
  BlockSignatureBuilder(const BlockSignatureBuilder&) = delete;
  BlockSignatureBuilder& operator=(const BlockSignatureBuilder&) = delete;

  void Update(const void* data, std::size_t size);
  /// The signature; an InvalidData error when the bytes handed over were not FileSize long.
  BlockSignature Finish();

 private:
  void CloseBlock();

  BlockSignature m_signature;
  std::int64_t m_seen = 0;
  std::uint32_t m_inBlock = 0;
  std::uint32_t m_a = 0;
  std::uint32_t m_b = 0;
  struct StrongState;
  StrongState* m_strong;
};

}  // namespace vellmar
