// Command lines (arguments separated by NUL bytes): the window size is the default or a valid Size2.
#include <string>
#include <vector>

#include "base/size2.h"
#include "config/launch_arguments.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view text = fuzz::AsText(data, size);
  // The bound includes the end of the text, so empty input gives one empty argument and a trailing
  // NUL adds another.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The lambda ignores its text because the arguments are already split. With no refusal kinds
  // listed, an exception aborts the run, so the result can be used unchecked.
  auto parsed = fuzz::ParseDocument(data, size, [&](std::string_view) { return LaunchArguments::Parse(args); }, {});
  bool defaultSize = parsed->Width == 1280 && parsed->Height == 720;
  auto size2 = Size2::Parse(std::to_string(static_cast<int>(parsed->Width)) + "x" +
                            std::to_string(static_cast<int>(parsed->Height)));
  fuzz::Require(defaultSize || size2.has_value(), "a window size Size2 refuses");
  return 0;
}
