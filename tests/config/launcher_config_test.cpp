/*
 * Checks how the launcher configuration is built from an embedded JSON document with an optional
 * launcher.local.json laid over it. Load goes through the given folders in order, uses the first
 * usable local file and can report the files it passed over. Embedded() supplies the configuration
 * without a local file, and the override cases state their expected result as a change to it. The
 * merging of trusted keys is tested through From, on layers built by hand.
 */
#include "config/launcher_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vellmar {
namespace {

// Names a folder that should not exist, so no local file is found and the result rests on the
// embedded document alone.
LauncherConfig Embedded() {
  const std::filesystem::path none[] = {"/nonexistent-vellmar-folder"};
  return LauncherConfig::Load(none);
}

TEST(LauncherConfig, EmbeddedDocumentGivesTheDocumentedValues) {
  LauncherConfig config = Embedded();
  EXPECT_EQ(config.LocalPath, std::nullopt);
  EXPECT_EQ(config.PatchConcurrency, 32);
  EXPECT_EQ(config.PatchRequestsPerSecond, 150);
  EXPECT_EQ(config.StoreConcurrency, 64);
  EXPECT_EQ(config.StoreRequestsPerSecond, 600);
  // Follows the 64 of the store and not the 32 of patching, so the connection limit does not hold
  // back the busier of the two.
  EXPECT_EQ(config.MaxConnections(), 64);
  EXPECT_EQ(config.DownloadLimitMBps, 0);
  // 8 << 20 is 8388608 bytes, or 8 MiB.
  EXPECT_EQ(config.DeltaMinBytes, 8 << 20);
  // The setting counts units of 1048576 bytes. Widening to 64 bits comes before the shift, since
  // in 32 bits the product would overflow from 2048 units on.
  EXPECT_EQ(config.MaxManifestBytes(), std::int64_t{256} << 20);
  EXPECT_EQ(config.Classic.Channel, "classic");
  EXPECT_EQ(config.Modern.Channel, "");
  EXPECT_EQ(config.UpdatePackagesUrl, "");
  // Only the ends of the addresses are compared, so the test holds whatever host the embedded
  // document names.
  EXPECT_TRUE(config.UpdateUrl.ends_with("/launcher/"));
  EXPECT_TRUE(config.ApiUrl.ends_with("/api/common"));
  EXPECT_TRUE(config.Modern.StoreUrl.ends_with("/store/"));
  EXPECT_TRUE(config.Modern.Assets.AssetsUrl.ends_with("/assets/"));
  EXPECT_TRUE(config.Modern.Assets.AssetsPackUrl.ends_with("/install/assets-pack.json"));
  EXPECT_TRUE(config.Classic.PackUrl.ends_with("/install/classic-pack.json"));
  EXPECT_TRUE(config.Modern.Assets.CompressedTextures);
  EXPECT_EQ(config.Modern.Assets.PatchConcurrency, 0);
}

TEST(LauncherConfig, LocalFileOverridesSingleKeys) {
  const LauncherConfig embedded = Embedded();
  struct Case {
    const char* name;
    const char* local;
    // Two outcomes need telling apart. null counts as absent and lets the embedded value through,
    // while a value of the wrong kind hides it and leaves the default of the code: 1.5 for
    // storeConcurrency gives 0, not the embedded 64. For patchConcurrency both are 32, so the
    // "many" case alone could not show the difference.
    std::function<void(LauncherConfig&)> change;  // applied to the embedded values
  } cases[] = {
      {"integer", R"({"patchConcurrency": 8})", [](auto& c) { c.PatchConcurrency = 8; }},
      {"key in capitals", R"({"PATCHCONCURRENCY": 8})", [](auto& c) { c.PatchConcurrency = 8; }},
      {"null is absent", R"({"patchConcurrency": null})", [](auto&) {}},
      {"integer as string", R"({"patchConcurrency": " 8 "})", [](auto& c) { c.PatchConcurrency = 8; }},
      {"non-numeric string hides the embedded value", R"({"patchConcurrency": "many"})",
       [](auto& c) { c.PatchConcurrency = 32; }},
      {"fraction hides too", R"({"storeConcurrency": 1.5})", [](auto& c) { c.StoreConcurrency = 0; }},
      {"double as string is not read", R"({"patchRequestsPerSecond": "75"})",
       [](auto& c) { c.PatchRequestsPerSecond = 150; }},
      {"bounds", R"({"patchConcurrency": 0, "storeConcurrency": -5, "storeRequestsPerSecond": -1})",
       [](auto& c) {
         // Numbers out of range are raised to the nearest allowed value. The floor is 1 for
         // patchConcurrency but 0 for the two store settings.
         c.PatchConcurrency = 1;
         c.StoreConcurrency = 0;
         c.StoreRequestsPerSecond = 0;
       }},
      {"download limit", R"({"downloadLimitMBps": 2.5})", [](auto& c) { c.DownloadLimitMBps = 2.5; }},
      {"negative download limit is none", R"({"downloadLimitMBps": -3})", [](auto& c) { c.DownloadLimitMBps = 0; }},
      {"download limit as string is not read", R"({"downloadLimitMBps": "5"})",
       [](auto& c) { c.DownloadLimitMBps = 0; }},
      {"delta off", R"({"deltaMinBytes": 0})", [](auto& c) { c.DeltaMinBytes = 0; }},
      {"delta from 64 MiB", R"({"deltaMinBytes": 67108864})", [](auto& c) { c.DeltaMinBytes = 64 << 20; }},
      {"negative delta threshold is off", R"({"deltaMinBytes": -1})", [](auto& c) { c.DeltaMinBytes = 0; }},
      {"larger manifests", R"({"maxManifestMB": 1024})", [](auto& c) { c.MaxManifestMB = 1024; }},
      {"manifest limit below 1 is 1", R"({"maxManifestMB": 0})", [](auto& c) { c.MaxManifestMB = 1; }},
      {"modern channel only", R"({"modern": {"channel": " beta "}})", [](auto& c) { c.Modern.Channel = "beta"; }},
      {"modern as a string contributes nothing", R"({"modern": "x", "siteUrl": "https://s/"})",
       [](auto& c) { c.SiteUrl = "https://s/"; }},
      {"comments and trailing commas", "{ // local\n \"apiUrl\": \"https://a\", /* x */ }",
       [](auto& c) { c.ApiUrl = "https://a"; }},
      {"number read as text", R"({"updateChannel": 5})", [](auto& c) { c.UpdateChannel = "5"; }},
      {"numbers beyond the double range", R"({"storeRequestsPerSecond": 1e400, "unknown": [1e400]})",
       [](auto& c) { c.StoreRequestsPerSecond = 0; }},
      {"first duplicate wins", R"({"apiUrl": "https://first", "APIURL": "https://second"})",
       [](auto& c) { c.ApiUrl = "https://first"; }},
      {"asset keys in the modern section", R"({"modern": {"compressedTextures": false, "patchConcurrency": 4}})",
       [](auto& c) {
         // Inside the modern section these keys belong to the game's assets. The launcher's own
         // patchConcurrency has the same name at the top level and must stay at 32.
         c.Modern.Assets.CompressedTextures = false;
         c.Modern.Assets.PatchConcurrency = 4;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "launcher.local.json", c.local);
    const std::filesystem::path folders[] = {dir.Path()};
    LauncherConfig expected = embedded;
    c.change(expected);
    // Load records the file it used, so the path is expected even where the file changes no value,
    // as in the null case.
    expected.LocalPath = dir / "launcher.local.json";
    EXPECT_EQ(LauncherConfig::Load(folders), expected);
  }
}

TEST(LauncherConfig, UnusableLocalFilesArePassedOverInFolderOrderAndReported) {
  struct Case {
    const char* name;
    // An absent file and an empty one are different cases: nullopt writes no file and expects no
    // report, while "" writes an empty file that is reported as "arquivo vazio".
    std::optional<std::string> root;  // none: no file
    const char* exe;
    int usedFolder;      // -1: embedded only
    // One reason per case is enough, because the second folder holds either a valid file or none.
    const char* reason;  // how the root's report starts; nullptr: none
  } cases[] = {
      {"malformed root, valid second", "{oops", R"({"apiUrl": "https://b"})", 1, "JSON inválido na posição 1"},
      {"array root", "[1]", nullptr, -1, "a raiz não é um objeto JSON"},
      {"empty file", "", nullptr, -1, "arquivo vazio"},
      {"white space only", " \n", nullptr, -1, "arquivo vazio"},
      {"UTF-16 cut short", std::string("\xFF\xFE{\0}", 5), nullptr, -1, "UTF-16 malformado"},
      {"both valid", R"({"apiUrl": "https://a"})", R"({"apiUrl": "https://b"})", 0, nullptr},
      {"no file at the root", std::nullopt, R"({"apiUrl": "https://b"})", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root, exe;
    // The UTF-16 case gives its length because it contains a zero byte. Its 5 bytes are the two of
    // the byte-order mark, a whole unit for the opening brace and one lone byte that lacks its
    // other half.
    if (c.root) test::WriteFile(root / "launcher.local.json", *c.root);
    if (c.exe) test::WriteFile(exe / "launcher.local.json", c.exe);
    const std::filesystem::path folders[] = {root.Path(), exe.Path()};
    std::vector<PassedOverFile> passedOver;
    LauncherConfig config = LauncherConfig::Load(folders, &passedOver);
    if (c.usedFolder < 0) {
      EXPECT_EQ(config, Embedded());
    } else {
      EXPECT_EQ(config.LocalPath, folders[c.usedFolder] / "launcher.local.json");
      EXPECT_EQ(config.ApiUrl, c.usedFolder == 0 ? "https://a" : "https://b");
    }
    // Fatal on a mismatch because the lines below index the first entry. With two valid files the
    // count is 0: the search ends at the first, and the second is not reported as passed over.
    ASSERT_EQ(passedOver.size(), c.reason ? 1u : 0u);
    if (c.reason) {
      EXPECT_EQ(passedOver[0].Path, root / "launcher.local.json");
      // Only the beginning is compared, so a reason may go on with further detail.
      EXPECT_TRUE(passedOver[0].Reason.starts_with(c.reason)) << passedOver[0].Reason;
    }
  }
}

TEST(LauncherConfig, AFolderNamedTwiceIsJudgedOnce) {
  test::TempDir dir;
  test::WriteFile(dir / "launcher.local.json", "[]");
  // The second entry is the same folder in another spelling, so comparing the path texts would not
  // reveal the repeat. The array root makes the file unusable, and judging it twice would give two
  // reports.
  const std::filesystem::path folders[] = {dir.Path(), dir / "."};
  std::vector<PassedOverFile> passedOver;
  LauncherConfig::Load(folders, &passedOver);
  EXPECT_EQ(passedOver.size(), 1u);
}

// What Notepad's "Unicode" and PowerShell 5 write: UTF-16 with a byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // For U+00ED the high byte is 00 and the low byte ED, so little endian writes ED 00.
    // Characters beyond U+FFFF need no special care, as the u"" literal already holds them as two
    // surrogate units.
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(LauncherConfig, LocalFileInUtf16WithByteOrderMarkIsRead) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    test::TempDir dir;
    // The text has a comment, a character of one unit and one that takes a surrogate pair, so both
    // the decoding to UTF-8 and the lenient JSON reading are exercised.
    test::WriteFile(
        dir / "launcher.local.json",
        Utf16(u"{ // notas\r\n \"siteUrl\": \"https://s\u00ed.example/\U0001F600\", \"patchConcurrency\": 8 }",
              bigEndian));
    const std::filesystem::path folders[] = {dir.Path()};
    LauncherConfig config = LauncherConfig::Load(folders);
    EXPECT_EQ(config.LocalPath, dir / "launcher.local.json");
    EXPECT_EQ(config.SiteUrl, "https://s\u00ed.example/\U0001F600");
    EXPECT_EQ(config.PatchConcurrency, 8);
  }
}

TEST(LauncherConfig, DerivedStoreValuesFallBackToPatchValues) {
  // Built directly and not through Load, so the store settings still have their defaults and the
  // patch values must be used in their place.
  LauncherConfig config;
  config.PatchConcurrency = 12;
  config.PatchRequestsPerSecond = 40;
  EXPECT_EQ(config.StoreConcurrencyOrPatch(), 12);
  EXPECT_EQ(config.StoreRequestsPerSecondOrPatch(), 40);
  EXPECT_EQ(config.MaxConnections(), 12);
  config.StoreConcurrency = 20;
  config.StoreRequestsPerSecond = 90;
  EXPECT_EQ(config.StoreConcurrencyOrPatch(), 20);
  EXPECT_EQ(config.StoreRequestsPerSecondOrPatch(), 90);
  EXPECT_EQ(config.MaxConnections(), 20);
}

TEST(LauncherConfig, TrustedKeysOfTheLocalFileAddToTheEmbeddedOnes) {
  // With no embedded keys, Load could not show a merge, so the cases below supply both documents
  // themselves.
  EXPECT_TRUE(Embedded().TrustedKeys.empty());
  struct Case {
    const char* local;
    std::vector<std::string> expected;
  } cases[] = {
      {R"({"trustedKeys": ["B", " C ", 5, ""]})", {"A", "B", "C"}},
      {R"({"TRUSTEDKEYS": []})", {"A", "B"}},
      {R"({"trustedKeys": null})", {"A", "B"}},
      {R"({"trustedKeys": "C"})", {"A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    JsonLayers layers;
    // Each AddBelow puts its document under the earlier ones, so the local text has to go in first
    // to take precedence.
    ASSERT_TRUE(layers.AddBelow(c.local));
    ASSERT_TRUE(layers.AddBelow(R"({"trustedKeys": ["A", "B"]})"));
    // The lists are joined, lower layer first: A and B, then the local C. The repeated B is kept
    // once, " C " is trimmed, and 5 and "" are dropped. An empty list, null or a plain string adds
    // nothing and cannot remove the keys below.
    EXPECT_EQ(LauncherConfig::From(layers, std::nullopt).TrustedKeys, c.expected);
  }
}

}  // namespace
}  // namespace vellmar
