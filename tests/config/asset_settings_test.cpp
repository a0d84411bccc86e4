/*
 * Checks how asset settings and a language are read from a game folder. config.local.json is tried
 * first and config.example.json second, and the caller's fallback is returned when neither exists.
 * The file that is used is laid over GameConfigDefaults, not over the fallback or the other file.
 */
#include "config/asset_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(AssetSettings, OfGameReadsOnlyTheFirstUsableClientFile) {
  AssetSettings fallback;
  fallback.AssetsUrl = "https://launcher/assets/";
  fallback.PatchConcurrency = 7;

  // Only AssetsUrl differs from the defaults, so PatchConcurrency must come from
  // GameConfigDefaults and not from the fallback's 7.
  AssetSettings fromExample = AssetSettings::GameConfigDefaults();
  fromExample.AssetsUrl = "https://game/assets/";

  struct Case {
    const char* name;
    const char* local;    // config.local.json, nullptr: absent
    const char* example;  // config.example.json
    AssetSettings settings;
    std::optional<std::string> language;
  } cases[] = {
      {"no file", nullptr, nullptr, fallback, std::nullopt},
      {"example only, language trimmed not folded", nullptr,
       R"({"assetsUrl": " https://game/assets/ ", "language": "  ENG "})", fromExample, "ENG"},
      {"local wins and is never merged", R"({"language": "pol"})", R"({"assetsUrl": "https://x/"})",
       AssetSettings::GameConfigDefaults(), "pol"},
      {"malformed local falls to example", "{", R"({"assetsUrl": "https://game/assets/"})", fromExample, std::nullopt},
      {"null language is none", R"({"language": null})", nullptr, AssetSettings::GameConfigDefaults(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.local) test::WriteFile(dir / "config.local.json", c.local);
    if (c.example) test::WriteFile(dir / "config.example.json", c.example);
    // A valid local file that sets only the language still hides the example's assetsUrl; a
    // malformed one is skipped and the example is read instead.
    auto [settings, language] = AssetSettings::OfGame(dir.Path(), fallback);
    EXPECT_EQ(settings, c.settings);
    EXPECT_EQ(language, c.language);
  }
}

}  // namespace
}  // namespace vellmar
