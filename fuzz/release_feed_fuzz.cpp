// Release feeds: every asset that is kept has a safe file name, a size from 0 and well-formed hashes.
#include "fuzz_document.h"
#include "update/release_feed.h"

using namespace vellmar;

namespace {

bool IsHex(std::string_view text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto feed = fuzz::ParseDocument(data, size, ReleaseFeed::Parse);
  if (!feed) return 0;
  for (const auto& asset : feed->Assets) {
    fuzz::Require(ReleaseFeed::IsValidName(asset.FileName), "file name");
    fuzz::Require(asset.Size >= 0, "size");
    fuzz::Require(asset.SHA1.empty() || IsHex(asset.SHA1, 40), "SHA-1 text");
    fuzz::Require(asset.SHA256.empty() || IsHex(asset.SHA256, 64), "SHA-256 text");
  }
  return 0;
}
