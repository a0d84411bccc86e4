// The classic options file: a rewrite keeps the encoding and every line whose key it does not set,
// byte for byte in the file's own encoding. The first input byte picks the change, the rest is the file.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "fuzz_document.h"
#include "games/classic_options.h"

using namespace vellmar;

namespace {

using Pairs = std::vector<std::pair<std::string, std::optional<std::string>>>;

const std::array<Pairs, 4> kChanges{{
    {{"Language", "eng"}},
    {{"DisplayMode", "1"}, {"WindowMode", "1"}, {"Resolution", std::nullopt}},
    {{"DisplayMode", "2"}, {"WindowMode", "0"}, {"Resolution", "1920x1080"}},
    {{"language", std::nullopt}},
}};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

std::string_view MarkOf(OptionsEncoding encoding) {
  return encoding == OptionsEncoding::Utf16LeBom ? kUtf16Bom : encoding == OptionsEncoding::Utf8Bom ? kUtf8Bom : "";
}

// The lines after the byte-order mark as raw bytes of the encoding (separators CR LF, LF or CR).
std::vector<std::string_view> RawLines(std::string_view body, bool wide) {
  const std::size_t unit = wide ? 2 : 1;
  auto at = [&](std::size_t i) { return wide ? (body[i + 1] == 0 ? body[i] : '\x01') : body[i]; };
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  for (; i + unit <= body.size(); i += unit) {
    if (at(i) != '\r' && at(i) != '\n') continue;
    lines.push_back(body.substr(start, i - start));
    if (at(i) == '\r' && i + 2 * unit <= body.size() && at(i + unit) == '\n') i += unit;
    start = i + unit;
  }
  lines.push_back(body.substr(start));
  return lines;
}

// The raw lines that no pair of `pairs` names, without trailing empty ones (a reader drops those).
std::vector<std::string_view> Untouched(std::string_view body, OptionsEncoding encoding, const Pairs& pairs) {
  bool wide = encoding == OptionsEncoding::Utf16LeBom;
  std::vector<std::string_view> kept;
  for (std::string_view line : RawLines(body, wide)) {
    auto key = ClassicOptions::KeyOf(wide ? utf8::FromUtf16(line, false) : std::string(line));
    bool named =
        key && std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return EqualsIgnoreCase(p.first, *key); });
    if (!named) kept.push_back(line);
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A UTF-16 file that ends in half a code unit is damaged; its text has U+FFFD there, which a rewrite keeps.
  if (size == 0 || (fuzz::AsText(data + 1, size - 1).starts_with(kUtf16Bom) && size % 2 == 0)) return 0;
  const Pairs& pairs = kChanges[data[0] % kChanges.size()];
  auto rewritten = fuzz::ParseDocument(
      data + 1, size - 1, [&](std::string_view bytes) { return ClassicOptions::Rewrite(bytes, pairs); }, {});
  if (!*rewritten) return 0;
  std::string_view before = fuzz::AsText(data + 1, size - 1);
  std::string_view after = **rewritten;
  // Lines are compared in the file's encoding: a rewrite that drops the first line may leave one that
  // starts with the bytes of another mark, which a later read takes for the mark.
  OptionsEncoding encoding = ClassicOptions::Decode(before).Encoding;
  std::string_view mark = MarkOf(encoding);
  fuzz::Require(after.starts_with(mark), "the byte-order mark changed");
  fuzz::Require(
      Untouched(after.substr(mark.size()), encoding, pairs) == Untouched(before.substr(mark.size()), encoding, pairs),
      "a line it does not set changed");
  return 0;
}
