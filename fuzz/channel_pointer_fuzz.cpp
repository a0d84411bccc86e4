// Channel pointers: an accepted pointer names a valid version and a safe key below "manifests/".
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::string_view channel : {"", "classic"}) {
    auto pointer = fuzz::ParseDocument(
        data, size, [&](std::string_view text) { return AssetChannel::ParsePointer(text, channel); });
    if (!pointer) continue;
    fuzz::Require(AssetManifest::IsVersion(pointer->Version), "version text");
    fuzz::Require(pointer->ManifestKey.starts_with("manifests/") && AssetManifest::IsSafePath(pointer->ManifestKey),
                  "manifest key");
  }
  return 0;
}
