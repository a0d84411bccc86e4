// Update feed locations: a location that is accepted names any plain file below itself.
#include "fuzz_document.h"
#include "update/update_feed.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::string> error;
  auto feed = fuzz::ParseDocument(
      data, size, [&](std::string_view text) { return UpdateFeed::Parse(text, error, "updateUrl"); }, {});
  fuzz::Require(feed->has_value() != error.has_value(), "a result and an error together, or neither");
  if (!*feed) return 0;
  std::string url = (*feed)->FileUrl("releases.win.json");
  fuzz::Require(url.starts_with((*feed)->Base), "a file outside the feed");
  return 0;
}
