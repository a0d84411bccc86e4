// Install pack indexes: an accepted index has format 1, a valid version and at least one part, each
// part a safe ".zip" name with a positive size and a SHA-256 text.
#include "content/asset_manifest.h"
#include "fuzz_document.h"
#include "games/asset_pack_index.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto index = fuzz::ParseDocument(data, size, AssetPackIndex::Parse);
  if (!index) return 0;
  fuzz::Require(index->Format == AssetPackIndex::kFormat && AssetManifest::IsVersion(index->Version), "header");
  fuzz::Require(!index->Parts.empty(), "no parts");
  for (const auto& part : index->Parts) {
    fuzz::Require(AssetManifest::IsSafePath(part.Name) && part.Name.ends_with(".zip"), "part name");
    fuzz::Require(part.Size > 0 && AssetManifest::IsSha256(part.Sha256), "part size or SHA-256");
  }
  return 0;
}
