// Content-Range: any header value gives none or the start it spells, from 0.
#include "content/asset_sync.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpResponse response{206, {{"content-range", std::string(fuzz::AsText(data, size))}}};
  // No refusal kinds are listed, so the outer optional holds a value whenever this returns; the
  // inner one tells whether a start was found.
  auto start =
      fuzz::ParseDocument(data, size, [&](std::string_view) { return AssetSync::ContentRangeStart(response); }, {});
  if (!*start) return 0;
  fuzz::Require(**start >= 0, "negative start");
  std::string_view text = fuzz::AsText(data, size);
  // For "bytes 5-9/10" and start 5 this looks for "5-".
  fuzz::Require(text.find(std::to_string(**start) + "-") != std::string_view::npos,
                "a start the header does not spell");
  return 0;
}
