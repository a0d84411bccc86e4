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

// The file's lines as raw bytes of its encoding (separators CR LF, LF or CR).
std::vector<std::string_view> RawLines(std::string_view bytes) {
  bool wide = bytes.starts_with(kUtf16Bom);
  bytes.remove_prefix(wide ? kUtf16Bom.size() : bytes.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  const std::size_t unit = wide ? 2 : 1;
  auto at = [&](std::size_t i) { return wide ? (bytes[i + 1] == 0 ? bytes[i] : '\x01') : bytes[i]; };
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  for (; i + unit <= bytes.size(); i += unit) {
    if (at(i) != '\r' && at(i) != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (at(i) == '\r' && i + 2 * unit <= bytes.size() && at(i + unit) == '\n') i += unit;
    start = i + unit;
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

// The raw lines that no pair of `pairs` names, without trailing empty ones (a reader drops those).
std::vector<std::string_view> Untouched(std::string_view bytes, const Pairs& pairs) {
  bool wide = bytes.starts_with(kUtf16Bom);
  std::vector<std::string_view> kept;
  for (std::string_view line : RawLines(bytes)) {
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
  fuzz::Require(ClassicOptions::Decode(after).Encoding == ClassicOptions::Decode(before).Encoding, "encoding");
  fuzz::Require(Untouched(after, pairs) == Untouched(before, pairs), "a line it does not set changed");
  return 0;
}
