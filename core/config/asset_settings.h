#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "config/json_layers.h"

namespace vellmar {

/// Where the modern client's assets come from and how hard to pull on that source.
struct AssetSettings {
  std::string AssetsUrl;
  std::string AssetsStoreUrl;
  std::string AssetsChannel;
  std::string AssetsPackUrl;
  bool CompressedTextures = true;
  std::int32_t PatchConcurrency = 0;
  double PatchRequestsPerSecond = 0;

  bool operator==(const AssetSettings&) const = default;
  std::string ToString() const;
  friend void PrintTo(const AssetSettings& value, std::ostream* out) { *out << value.ToString(); }

  /// The launcher configuration's neutral values: no source, compressed textures, no limits.
  static AssetSettings Default();
  /// The values a key takes when the modern client's own file does not name it.
  static AssetSettings GameConfigDefaults();
  /// The client's own configuration files, in the order they are tried.
  static constexpr std::array<const char*, 2> GameConfigFiles{"config.local.json", "config.example.json"};

  /// The seven keys read from `layers`, each falling back to the member of `fallback`. Texts are
  /// trimmed; no bounds are applied.
  static AssetSettings From(const JsonLayers& layers, const AssetSettings& fallback);

  /// The settings and language named by the modern client's own configuration file in `gameDir`
  /// (only the first usable file of GameConfigFiles). Without such a file: `fallback` and none.
  static std::pair<AssetSettings, std::optional<std::string>> OfGame(const std::filesystem::path& gameDir,
                                                                     const AssetSettings& fallback);
};

}  // namespace vellmar
