/*
 * Reads the asset settings, either from layers the caller has built or from the game folder's own
 * configuration file. OfGame loads one file into a stack of its own and hands it to From, which
 * resolves each key against the fallback it is given. The two sets of fallbacks stay apart: a file
 * that loads is completed from GameConfigDefaults, and the caller's values count only when no file
 * loads.
 */
#include "config/asset_settings.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vellmar {

std::string AssetSettings::ToString() const {
  return fmt::format(
      "AssetSettings {{ AssetsUrl = {}, AssetsStoreUrl = {}, AssetsChannel = {}, AssetsPackUrl = {}, "
      "CompressedTextures = {}, PatchConcurrency = {}, PatchRequestsPerSecond = {} }}",
      AssetsUrl, AssetsStoreUrl, AssetsChannel, AssetsPackUrl, CompressedTextures, PatchConcurrency,
      PatchRequestsPerSecond);
}

AssetSettings AssetSettings::Default() { return AssetSettings{}; }

AssetSettings AssetSettings::GameConfigDefaults() {
  AssetSettings settings;
  settings.PatchConcurrency = 32;
  settings.PatchRequestsPerSecond = 150;
  return settings;
}

AssetSettings AssetSettings::From(const JsonLayers& layers, const AssetSettings& fallback) {
  auto text = [&](std::string_view key, const std::string& fallbackText) {
    // A key that is present and not null wins even when its text is empty; one that holds true or
    // an object reads as empty text, not as the fallback.
    std::string value = layers.First(key) ? layers.String(key, "") : fallbackText;
    return std::string(Trim(value));
  };
  AssetSettings settings;
  settings.AssetsUrl = text("assetsUrl", fallback.AssetsUrl);
  settings.AssetsStoreUrl = text("assetsStoreUrl", fallback.AssetsStoreUrl);
  settings.AssetsChannel = text("assetsChannel", fallback.AssetsChannel);
  settings.AssetsPackUrl = text("assetsPackUrl", fallback.AssetsPackUrl);
  settings.CompressedTextures = layers.Bool("compressedTextures", fallback.CompressedTextures);
  settings.PatchConcurrency = layers.Int("patchConcurrency", fallback.PatchConcurrency);
  settings.PatchRequestsPerSecond = layers.Double("patchRequestsPerSecond", fallback.PatchRequestsPerSecond);
  return settings;
}

std::pair<AssetSettings, std::optional<std::string>> AssetSettings::OfGame(const std::filesystem::path& gameDir,
                                                                           const AssetSettings& fallback) {
  for (const char* name : GameConfigFiles) {
    JsonLayers layers;
    // A missing or refused file moves on to the next name; the first that loads ends the search,
    // so the two files are not merged.
    if (!layers.AddFileBelow(gameDir / name)) continue;
    std::optional<std::string> language;
    // An absent or null language stays none, while an empty string comes back as present but
    // empty.
    if (layers.First("language")) language = std::string(Trim(layers.String("language", "")));
    return {From(layers, GameConfigDefaults()), language};
  }
  return {fallback, std::nullopt};
}

}  // namespace vellmar
