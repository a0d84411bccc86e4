// JSON in both dialects: what one reads, written compactly, reads back as the same value; strict
// documents read the same in the configuration dialect.
#include "base/json.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto strict = fuzz::ParseDocument(data, size,
                                    [](std::string_view text) { return JsonReader::Parse(text, JsonDialect::Strict); });
  auto config = fuzz::ParseDocument(data, size,
                                    [](std::string_view text) { return JsonReader::Parse(text, JsonDialect::Config); });
  if (strict) fuzz::Require(config == strict, "a strict document reads differently as configuration");
  if (!config) return 0;
  for (const std::string& text : {JsonWriter::Compact(*config), JsonWriter::Indented(*config)}) {
    auto again = JsonReader::TryParse(text, JsonDialect::Strict);
    fuzz::Require(again == *config, "a written value reads back differently");
  }
  return 0;
}
