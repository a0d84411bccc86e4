/*
 * Assembles the launcher's configuration from at most one local override file and the JSON
 * embedded in the program. Load puts the first usable local file on top and the embedded text
 * below it; From then resolves each key through that stack, trims the texts and applies lower
 * bounds to several numbers. A number missing from both sources takes the default written beside
 * its read.
 */
#include "config/launcher_config.h"

#include <algorithm>

#include "base/embedded_resource.h"
#include "base/error.h"
#include "base/text.h"

namespace vellmar {

namespace {

constexpr const char* kResourceName = "Vellmar.Launcher.launcher.json";
constexpr const char* kLocalFileName = "launcher.local.json";

std::string TrimmedString(const JsonLayers& layers, std::string_view key) {
  return std::string(Trim(layers.String(key, "")));
}

}  // namespace

// Throws when the resource is absent, and Load then fails too, even if it has already read a local
// file.
std::string_view LauncherConfig::EmbeddedText() {
  auto text = EmbeddedResource::Find(kResourceName);
  if (!text) throw Error(ErrorKind::NotFound, std::string("recurso ausente: ") + kResourceName);
  return *text;
}

LauncherConfig LauncherConfig::Load(std::span<const std::filesystem::path> folders,
                                    std::vector<PassedOverFile>* passedOver) {
  JsonLayers layers;
  std::optional<std::filesystem::path> localPath;
  std::vector<std::filesystem::path> tried;
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / kLocalFileName;
    // Outside an install the root is the executable's folder: its file is judged (and reported) once.
    if (std::find(tried.begin(), tried.end(), candidate.lexically_normal()) != tried.end()) continue;
    // Only the spelling of the path is compared: "/app/./x" and "/app/x" match, but a symbolic
    // link to the same folder does not.
    tried.push_back(candidate.lexically_normal());
    std::string problem;
    if (layers.AddFileBelow(candidate, &problem)) {
      localPath = candidate;
      break;
    }
    // A missing file leaves `problem` empty and goes unreported; only one that exists but gave no
    // layer is listed.
    if (passedOver && !problem.empty()) passedOver->push_back({candidate, std::move(problem)});
  }
  // This must follow the loop: each add goes to the bottom, so adding the embedded text first
  // would let it override the local file.
  layers.AddBelow(EmbeddedText());
  return From(layers, localPath);
}

LauncherConfig LauncherConfig::From(const JsonLayers& layers, std::optional<std::filesystem::path> localPath) {
  JsonLayers modern = layers.Section("modern");
  JsonLayers classic = layers.Section("classic");
  LauncherConfig config;
  config.UpdateUrl = TrimmedString(layers, "updateUrl");
  config.UpdatePackagesUrl = TrimmedString(layers, "updatePackagesUrl");
  config.UpdateChannel = TrimmedString(layers, "updateChannel");
  config.ApiUrl = TrimmedString(layers, "apiUrl");
  config.SiteUrl = TrimmedString(layers, "siteUrl");
  config.DiscordUrl = TrimmedString(layers, "discordUrl");
  // A configured 0 or -5 becomes 1 here, whereas StoreConcurrency below may be 0.
  config.PatchConcurrency = std::max(1, layers.Int("patchConcurrency", 32));
  config.PatchRequestsPerSecond = layers.Double("patchRequestsPerSecond", 150);
  config.StoreConcurrency = std::max(0, layers.Int("storeConcurrency", 0));
  config.StoreRequestsPerSecond = std::max(0.0, layers.Double("storeRequestsPerSecond", 0));
  config.DownloadLimitMBps = std::max(0.0, layers.Double("downloadLimitMBps", 0));
  // Above 2^62 every file is below the threshold anyway; the cap keeps the conversion defined.
  config.DeltaMinBytes = static_cast<std::int64_t>(
      std::clamp(layers.Double("deltaMinBytes", static_cast<double>(kDefaultDeltaMinBytes)), 0.0, 0x1p62));
  config.MaxManifestMB = std::max(1, layers.Int("maxManifestMB", kDefaultMaxManifestMB));
  config.Modern.StoreUrl = TrimmedString(modern, "storeUrl");
  config.Modern.Channel = TrimmedString(modern, "channel");
  // The asset settings read their own patchConcurrency and patchRequestsPerSecond inside "modern";
  // the top-level values above are not inherited, and an absent key gives 0.
  config.Modern.Assets = AssetSettings::From(modern, AssetSettings::Default());
  config.Classic.StoreUrl = TrimmedString(classic, "storeUrl");
  config.Classic.Channel = TrimmedString(classic, "channel");
  config.Classic.PackUrl = TrimmedString(classic, "packUrl");
  // These lists add up across layers where other keys override: entries in the local file join the
  // embedded ones and do not replace them.
  config.TrustedKeys = layers.StringsOfEveryLayer("trustedKeys");
  config.LocalPath = std::move(localPath);
  return config;
}

}  // namespace vellmar
