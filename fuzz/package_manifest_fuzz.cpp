// Package descriptions: any text reads as a description or none; an accepted one has an id.
#include "fuzz_document.h"
#include "update/package_manifest.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = fuzz::ParseDocument(data, size, PackageManifest::Parse, {});
  if (*manifest) fuzz::Require(!(*manifest)->Id.empty(), "no id");
  return 0;
}
