// Block signatures (".blocks"): any bytes give a signature or a Format refusal. An accepted one agrees
// with its own header (length, block count, block lengths summing to the file size), serializes back
// to the same bytes, and fits the limit a client sets for an object of its size before reading.
#include <cstdint>

#include "content/block_signature.h"
#include "fuzz_document.h"

using namespace vellmar;

namespace {

bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

/// The manifest size a client holds when it asks for the signature: any 64-bit value from the
/// manifest, here the first 8 bytes of the input.
std::int64_t ManifestSize(const std::uint8_t* data, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8 && i < size; ++i) value |= std::uint64_t{data[i]} << (8 * i);
  return static_cast<std::int64_t>(value & 0x7FFF'FFFF'FFFF'FFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::AsText(data, size);
  std::int64_t manifestSize = ManifestSize(data, size);
  fuzz::Require(BlockSignature::MaxBytesFor(manifestSize) >= static_cast<std::int64_t>(BlockSignature::kHeaderSize),
                "a limit below the header");
  std::optional<std::int64_t> length = BlockSignature::LengthFromHeader(bytes);
  auto signature = fuzz::ParseDocument(data, size, BlockSignature::Parse);
  if (!signature) return 0;
  fuzz::Require(length == static_cast<std::int64_t>(size), "accepted with a length the header does not give");
  fuzz::Require(IsPowerOfTwo(signature->BlockSize) && signature->BlockSize >= BlockSignature::kMinBlockSize &&
                    signature->BlockSize <= BlockSignature::kMaxBlockSize,
                "block size");
  fuzz::Require(static_cast<std::int64_t>(signature->Blocks.size()) ==
                    BlockSignature::BlockCount(signature->FileSize, signature->BlockSize),
                "block count");
  std::int64_t covered = 0;
  for (std::size_t i = 0; i < signature->Blocks.size(); ++i) {
    std::int64_t blockLength = signature->BlockLength(i);
    fuzz::Require(blockLength > 0 && blockLength <= signature->BlockSize, "block length");
    covered += blockLength;
  }
  fuzz::Require(covered == signature->FileSize, "blocks do not cover the file");
  fuzz::Require(signature->Serialize() == bytes, "does not serialize to its bytes");
  fuzz::Require(static_cast<std::int64_t>(size) <= BlockSignature::MaxBytesFor(signature->FileSize),
                "longer than a client accepts for its file size");
  return 0;
}
