// Godot settings: a file read and written back reads as the same sections, keys and values.
#include "fuzz_document.h"
#include "games/godot_cfg.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto cfg = fuzz::ParseDocument(data, size, GodotCfg::Parse, {});
  GodotCfg again = GodotCfg::Parse(GodotCfg::Serialize(*cfg));
  fuzz::Require(again == *cfg, "a round trip changes the settings");
  return 0;
}
