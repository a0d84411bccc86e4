// Configuration layers: any local file gives a configuration, and one that is not a JSON object
// changes nothing.
#include "config/launcher_config.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LauncherConfig kWithout = LauncherConfig::From(JsonLayers(), std::nullopt);
  auto config =
      fuzz::ParseDocument(data, size,
                          [](std::string_view text) {
                            JsonLayers layers;
                            bool layered = layers.AddBelow(text);
                            AssetSettings::From(layers.Section("modern").Section("assets"), AssetSettings::Default());
                            return std::pair(layered, LauncherConfig::From(layers, std::nullopt));
                          },
                          {});
  if (!config->first) fuzz::Require(config->second == kWithout, "a refused file changes the configuration");
  return 0;
}
