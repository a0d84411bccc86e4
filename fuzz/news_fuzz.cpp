// News from the site: at most the asked number of items, each with a "#rrggbb" colour and a link
// below the site; only text that is not JSON is an error.
#include "fuzz_document.h"
#include "texts/launcher_news.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kSite = "https://vellmar.example";
  auto items = fuzz::ParseDocument(
      data, size, [&](std::string_view text) { return LauncherNews::Parse(text, kSite, LauncherNews::kMaxItems); });
  if (!items) return 0;
  fuzz::Require(items->size() <= static_cast<std::size_t>(LauncherNews::kMaxItems), "too many items");
  for (const auto& item : *items) {
    fuzz::Require(item.Color.size() == 7 && item.Color[0] == '#' &&
                      item.Color.find_first_not_of("0123456789abcdef", 1) == std::string::npos,
                  "colour");
    fuzz::Require(item.Url.starts_with(kSite), "link outside the site");
    LauncherNews::FormatDate(item.Date, "por");
  }
  return 0;
}
