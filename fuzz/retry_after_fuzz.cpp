// Retry-After: any header value gives none or a wait from 0 to 60 s.
#include <chrono>

#include "content/asset_sync.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HttpResponse response{503, {{"retry-after", std::string(fuzz::AsText(data, size))}}};
  // A fixed clock gives a date-form header the same wait on each run.
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  auto wait =
      fuzz::ParseDocument(data, size, [&](std::string_view) { return AssetSync::RetryAfterOf(response, now); }, {});
  // The first star reaches the parser's answer, the second the wait inside it; a header without a
  // usable wait passes, and both bounds are inclusive.
  if (*wait)
    fuzz::Require(**wait >= std::chrono::seconds(0) && **wait <= std::chrono::seconds(60), "wait out of range");
  return 0;
}
