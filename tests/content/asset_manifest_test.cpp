/*
 * Exercises the manifest reader and the rules for versions, digests, paths and keys around it. A
 * JSON document goes in; a version, a creation text and a table from path to size and sha256 come
 * out, along with the sum of the sizes. The parsing tests feed whole documents and compare the
 * table or the error text, while the helper tests call the static functions directly. The last
 * test builds manifests in memory and checks which files are dropped when a converted counterpart
 * is listed beside them.
 */
#include "content/asset_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "support/error_message.h"

namespace vellmar {
namespace {

// Two valid digests that differ, so a test can tell which of two entries with one name was kept.
const std::string kSha = std::string(64, 'a');
const std::string kOtherSha = std::string(64, 'b');

std::string FormatMessage(const std::function<void()>& call) { return test::ErrorMessage(ErrorKind::Format, call); }

// The entry is pasted in as raw JSON, so it may be malformed on purpose. The version is not
// escaped either and must hold no quote or backslash, or the document around it breaks.
std::string ManifestWithEntry(const std::string& entry, const std::string& version = "1.0") {
  return R"({"version":")" + version + R"(","created":"2026-01-31T12:00:00Z","files":{"data/a.bin":)" + entry + "}}";
}

// Each file gets size 1, so the total in bytes equals the number of files. FiltersShadowedFiles
// relies on that.
AssetManifest ManifestOf(std::initializer_list<const char*> paths) {
  ManifestTable::Builder files;
  for (const char* path : paths) files.Add(path, ManifestEntry{1, Sha256Digest::Parse(kSha)});
  // Build is called on a moved builder, which is given up here and must not be added to
  // afterwards.
  return AssetManifest("1", "now", std::move(files).Build());
}

TEST(AssetManifest, ParsesAManifest) {
  // The creation text need not be a date. The numbers 1e400 and -1e400 lie beyond the range of a
  // double; they stand in unknown members, which have to be skipped without failing on the value.
  std::string json = R"({"version":"1.4.0","created":"any text","extra":{"x":[],"y":1e400},"files":{
      "data/a.bin":{"size":10,"sha256":")" +
                     kSha + R"(","mode":"x","z":-1e400},
      "T\u00edtulo 1.ogg":{"size":0,"sha256":")" +
                     kSha + R"("},
      "dup":{"size":1,"sha256":")" +
                     kSha + R"("},
      "dup":{"size":9223372036854775797,"sha256":")" +
                     kOtherSha + R"("}}})";
  AssetManifest manifest = AssetManifest::Parse(json);
  EXPECT_EQ(manifest.Version(), "1.4.0");
  EXPECT_EQ(manifest.Created(), "any text");
  // Four entries are written, but "dup" appears twice, which leaves three names.
  ASSERT_EQ(manifest.Files().size(), 3u);
  EXPECT_EQ(manifest.Files().At("data/a.bin"), (ManifestEntry{10, Sha256Digest::Parse(kSha)}));
  EXPECT_EQ(manifest.Files().At("Título 1.ogg"), (ManifestEntry{0, Sha256Digest::Parse(kSha)}));
  // A repeated name keeps the later entry.
  EXPECT_EQ(manifest.Files().At("dup"), (ManifestEntry{INT64_MAX - 10, Sha256Digest::Parse(kOtherSha)}));
  // The replaced entry leaves the sum, which may reach the top of the range.
  EXPECT_EQ(manifest.TotalBytes(), INT64_MAX);
  // An empty table is a valid manifest, and so is an empty creation text.
  EXPECT_EQ(AssetManifest::Parse(R"({"version":"1","created":"","files":{}})").TotalBytes(), 0);
  EXPECT_EQ(AssetManifest::Parse(ManifestWithEntry(R"({"size":7,"sha256":")" + kSha + "\"}")).TotalBytes(), 7);
}

// Equality of the tables is the measure here, so differences in spelling must be gone once parsing
// ends.
TEST(AssetManifest, ReadsEveryWritingOfTheSameManifestAlike) {
  const std::string sha = "\"" + kSha + "\"";
  const std::string otherSha = "\"" + kOtherSha + "\"";
  // The head has to end with a comma, because "files" follows it directly. The second argument is
  // the inside of the files object, without its braces.
  auto document = [](const std::string& head, const std::string& files) {
    return "{" + head + R"("files":{)" + files + "}}";
  };
  const std::string head = R"("version":"1.4.0","created":"x",)";
  AssetManifest expected =
      AssetManifest::Parse(document(head, R"("a/T\u00edtulo \ud83d\ude00.ogg":{"size":1,"sha256":)" + sha +
                                              R"(},"b":{"size":2,"sha256":)" + otherSha + "}"));
  ASSERT_EQ(expected.Files().size(), 2u);
  // Checks the reference against raw UTF-8 first. Without this, the loop below could pass with all
  // writings decoded wrongly in the same way.
  EXPECT_EQ(expected.Files().At("a/Título \xF0\x9F\x98\x80.ogg"), (ManifestEntry{1, Sha256Digest::Parse(kSha)}));
  // Repeats follow two rules. A file name given twice keeps the later entry, so "b" with size 7
  // gives way to size 2. A member given twice, in the document or inside an entry, keeps the first
  // value: "ignored" does not replace 1.4.0, and the second size 3 and the null sha256 have no
  // effect.
  const std::string writings[] = {
      // Raw characters, spacing, member order, escapes in names and texts, repeats, unknown members.
      document(head, "\"b\":{\"size\":2,\"sha256\":" + otherSha + "},\"a/Título \xF0\x9F\x98\x80.ogg\":{\"size\":1," +
                         "\"sha256\":" + sha + "}"),
      " \r\n\t{ \"created\" : \"x\" , \"files\" : { \"a/T\\u00EDtulo \\uD83D\\uDE00.ogg\" : { \"sha256\" : " + sha +
          " , \"size\" : 1 } , \"b\" : {\"size\":2,\"sha256\":" + otherSha + "} } , \"version\" : \"1.4.0\" } \n",
      document(R"("vers\u0069on":"1.4.0","created":"\u0078",)",
               "\"a\\/T\\u00edtulo \\ud83d\\ude00.ogg\":{\"size\":1,\"sha256\":" + sha +
                   "},\"b\":{\"size\":2,\"sha256\":" + otherSha + "}"),
      document(head, "\"b\":{\"size\":7,\"sha256\":" + sha +
                         "},\"a/Título \xF0\x9F\x98\x80.ogg\":{\"size\":1,\"sha256\":" + sha +
                         "},\"b\":{\"size\":2,\"sha256\":" + otherSha + "}"),
      document(head + R"("version":"ignored","extra":[1,{"x":null}],)",
               "\"a/Título \xF0\x9F\x98\x80.ogg\":{\"size\":1,\"mode\":1,\"sha256\":" + sha +
                   "},\"b\":{\"size\":2,\"sha256\":" + otherSha + ",\"size\":3,\"sha256\":null}"),
  };
  for (const std::string& json : writings) {
    SCOPED_TRACE(json);
    AssetManifest manifest = AssetManifest::Parse(json);
    EXPECT_EQ(manifest.Version(), "1.4.0");
    EXPECT_EQ(manifest.Created(), "x");
    EXPECT_EQ(manifest.Files(), expected.Files());
    // 1 + 2. In the writing that lists "b" twice, the sizes read are 7, 1 and 2, so a sum that
    // kept the replaced 7 would be 10.
    EXPECT_EQ(manifest.TotalBytes(), 3);
  }
}

// Several cases hold more than one error and so fix the order of the checks. The path "../x" is
// reported although its entry {} is bad too, hence paths are checked before entries.
TEST(AssetManifest, RejectsMalformedDocuments) {
  struct Case {
    std::string json;
    std::string message;
  } cases[] = {
      {"[]", "manifest: não é um objeto"},
      {"\"x\"", "manifest: não é um objeto"},
      {R"({"created":"","files":{}})", "manifest: sem version"},
      {R"({"version":1,"created":"","files":{}})", "manifest: sem version"},
      {R"({"version":"1","files":{}})", "manifest: sem created"},
      {R"({"version":"1","created":null,"files":{}})", "manifest: sem created"},
      {R"({"version":"1","created":""})", "manifest: sem files"},
      {R"({"version":"1","created":"","files":[]})", "manifest: sem files"},
      {R"({"version":"1","created":"","files":{"../x":{}}})", "manifest: caminho inseguro \"../x\""},
      {R"({"version":"1","created":"","files":{"a\\b":{}}})", "manifest: caminho inseguro \"a\\b\""},
      {ManifestWithEntry(R"({"size":1,"sha256":")" + kSha + "\"}", "1.0 beta"),
       "versão inválida \"1.0 beta\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)"},
      // A bad entry is reported before a bad version.
      {ManifestWithEntry("{}", "1.0 beta"), "manifest: entrada ruim em data/a.bin"},
      {R"({"version":"1","created":"","files":{"a":{"size":9223372036854775807,"sha256":")" + kSha +
           R"("},"b":{"size":9223372036854775807,"sha256":")" + kSha + R"("}}})",
       "manifest: tamanho total grande demais"},
  };
  // A member of the wrong type is reported as missing, as with a numeric version or an array for
  // files. In the last case both sizes are valid on their own, and only their sum leaves the
  // 64-bit range; it must end in an error and not wrap to a negative total.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(FormatMessage([&] { AssetManifest::Parse(c.json); }), c.message);
  }
  // 64 balanced arrays inside the document's object. Nothing but the depth is wrong, and it counts
  // even though the member is unknown.
  std::string deep =
      R"({"version":"1","created":"","files":{},"x":)" + std::string(64, '[') + std::string(64, ']') + "}";
  // The byte C3 opens a two-byte UTF-8 sequence, but the quote after it is no continuation byte.
  std::string badUtf8 = "{\"version\":\"1\",\"created\":\"\xC3\",\"files\":{}}";
  // The last text is a complete manifest followed by a NUL and an "x". It is refused only if the
  // reader goes by the string's length and does not stop at the NUL.
  for (std::string json :
       {std::string(""), std::string("{"), std::string(R"({"version":"1","created":"","files":{},})"),
        std::string("{} {}"), std::string("/*x*/{}"), deep, badUtf8,
        std::string(R"({"version":"1","created":"","files":{}})") + '\0' + "x"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(FormatMessage([&] { AssetManifest::Parse(json); }).empty());
  }
  // An escape of a lone surrogate is malformed JSON, wherever it stands.
  for (std::string json : {std::string(R"({"version":"1","created":"\udc00","files":{}})"),
                           std::string(R"({"version":"1","created":"","files":{"a\ude00":{}}})")}) {
    SCOPED_TRACE(json);
    // Only a part of the text is compared, which leaves the rest of the message open.
    EXPECT_THAT(FormatMessage([&] { AssetManifest::Parse(json); }), testing::HasSubstr("surrogate isolado"));
  }
}

TEST(AssetManifest, RejectsBadEntries) {
  const std::string sha = "\"" + kSha + "\"";
  // A size must be written as a plain integer from 0 to INT64_MAX. That rules out 1.0 and 1e3
  // although their values are whole, and 9223372036854775808 is one past the top.
  const char* badSizes[] = {"-1", "1.5", "1e3", "\"10\"", "9223372036854775808", "null", "1.0", "true", "1e400"};
  const std::string badShas[] = {"\"" + std::string(64, 'A') + "\"", "\"" + std::string(63, 'a') + "\"",
                                 "\"" + std::string(65, 'a') + "\"", "null", "\"\""};
  // The first three are not objects at all; the other two each lack one of the two required
  // members.
  std::vector<std::string> entries = {"[]", "1", "null", "{\"sha256\":" + sha + "}", "{\"size\":1}"};
  for (const char* size : badSizes) entries.push_back(std::string("{\"size\":") + size + ",\"sha256\":" + sha + "}");
  for (const auto& bad : badShas) entries.push_back("{\"size\":1,\"sha256\":" + bad + "}");
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(FormatMessage([&] { AssetManifest::Parse(ManifestWithEntry(entry)); }),
              "manifest: entrada ruim em data/a.bin");
  }
  // A sha256 of another JSON type is a type error of the document, still a Format error.
  std::string typeError = FormatMessage([] { AssetManifest::Parse(ManifestWithEntry(R"({"size":1,"sha256":5})")); });
  // The text must differ from the one for a bad entry and still name the member, so that the cause
  // can be found.
  EXPECT_NE(typeError, "manifest: entrada ruim em data/a.bin");
  EXPECT_NE(typeError.find("sha256"), std::string::npos);
  // A size of 0 is valid. It also shows that the document built around the entries parses, so the
  // refusals above come from the entries themselves.
  EXPECT_EQ(AssetManifest::Parse(ManifestWithEntry("{\"size\":0,\"sha256\":" + sha + "}")).Files().size(), 1u);
}

TEST(AssetManifest, ValidatesVersionsAndShaTexts) {
  struct Case {
    std::string text;
    bool valid;
  } versions[] = {
      {"1.4.0", true},
      {"a", true},
      {"v2_rc-1.x", true},
      {std::string(128, '9'), true},
      {std::string(129, '9'), false},
      {"", false},
      {"-1", false},
      {"_x", false},
      {".1", false},
      {"1.0 beta", false},
      {"1/2", false},
      {"vé", false},
  };
  // The first character must be a letter or digit, while ".", "_" and "-" may follow: "v2_rc-1.x"
  // passes and "_x" fails. The version becomes part of a store key, where a slash as in "1/2"
  // would add a directory.
  for (const auto& c : versions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AssetManifest::IsVersion(c.text), c.valid);
    if (!c.valid) {
      EXPECT_EQ(FormatMessage([&] { AssetManifest::AssertVersion(c.text); }),
                "versão inválida \"" + c.text + "\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)");
    }
  }
  Case shas[] = {
      {std::string(64, '0'), true},
      {"0123456789abcdef" + std::string(48, 'f'), true},
      {std::string(64, 'A'), false},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {"", false},
  };
  // Exactly 64 lowercase hex digits. One digit fewer or more, a single "g" or uppercase letters
  // are each enough to fail.
  for (const auto& c : shas) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AssetManifest::IsSha256(c.text), c.valid);
  }
}

TEST(AssetManifest, RecognizesSafePaths) {
  // The path is a std::string and not a char pointer, so that one case can carry a NUL. Built
  // without its length of 3, "a\0b" would end after the "a" and count as a good path.
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {"a", true},
      {"a/.../b", true},
      {"a b/c", true},
      {"Título/ç.ogg", true},
      {"a..b/.c", true},
      {std::string(1024, 'x'), true},
      // A supplementary character counts two UTF-16 units.
      {std::string(1022, 'x') + "\xF0\x9F\x98\x80", true},
      {std::string(1023, 'x') + "\xF0\x9F\x98\x80", false},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"./a", false},
      {"a/../b", false},
      {"..", false},
      {"C:x", false},
      {"a\\b", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"a\x1f", false},
      {std::string(1025, 'x'), false},
      {"bad\xff", false},
      {"\xC0\xAF", false},
  };
  // Length is measured in UTF-16 units, at most 1024. 1022 letters and one emoji make 1022 + 2 =
  // 1024 and pass; 1023 letters and the emoji make 1025 and fail, although that is only 1024
  // characters. Dots are refused only as a whole segment "." or "..", so "a/.../b" and "a..b/.c"
  // pass. An empty segment, a colon, a backslash, a control character and invalid UTF-8 are
  // refused; C0 AF is an overlong form of "/".
  for (const auto& c : cases) {
    // Traces only the first 40 bytes, as some of these paths are over a thousand long.
    SCOPED_TRACE(c.path.substr(0, 40));
    EXPECT_EQ(AssetManifest::IsSafePath(c.path), c.safe);
  }
}

TEST(AssetManifest, FormsFlatKeys) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"music/Título 1.ogg", "music/T%C3%ADtulo%201.ogg"},
      {"a-b_c.d~e/F0", "a-b_c.d~e/F0"},
      {"x+y&z=%#?", "x%2By%26z%3D%25%23%3F"},
      {"[a]!'()*,;@$", "%5Ba%5D%21%27%28%29%2A%2C%3B%40%24"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
  };
  // Escaping works on UTF-8 bytes, so "í" (C3 AD) becomes %C3%AD. Letters, digits, "-", "_", ".",
  // "~" and the slash stay. The percent sign is escaped too, as %25; otherwise a path holding
  // "%20" and one holding a space would share a key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AssetManifest::FlatKey(c.path), c.key);
  }
}

TEST(AssetManifest, ComparesPathsByUtf16Units) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"a", "a", 0},
      {"a", "ab", -1},
      {"B", "a", -1},
      {"a/b", "a.b", 1},
      {"é", "z", 1},
      {"a\xC3\xA9", "a\xC3\xAA", -1},
      // U+FF01 sorts after U+1F600 in UTF-16 (surrogates D83D...) though before it by code point.
      {"\xEF\xBC\x81", "\xF0\x9F\x98\x80", 1},
      {"x\xF0\x9F\x98\x80", "x\xEE\x80\x80", -1},
  };
  // Case is not folded ("B" before "a"), and a prefix sorts first. In the last pair the emoji
  // starts with unit D83D, below E000, so it comes first although its code point is the higher
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int result = AssetManifest::ComparePaths(c.a, c.b);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    // Swapping the arguments must turn the sign around; a comparison without this cannot serve as
    // a sort order.
    int reverse = AssetManifest::ComparePaths(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

TEST(AssetManifest, MapsShadowingCounterparts) {
  struct Case {
    const char* path;
    std::optional<std::string> ogg;
    std::optional<std::string> ktx;
  } cases[] = {
      {"audio/x.WAV", "audio/x.ogg", std::nullopt},
      {"Audio/x.wav", std::nullopt, std::nullopt},
      {"audio/x.mp3", std::nullopt, std::nullopt},
      {"audio/x", "audio/x.ogg", std::nullopt},
      {"audio/a.b/c", "audio/a.b/c.ogg", std::nullopt},
      {"audio", std::nullopt, std::nullopt},
      {"audio/a.png", std::nullopt, "audio/a.ktx2"},
      {"UI/a.png", std::nullopt, std::nullopt},
      {"fx/a.PNG", std::nullopt, "fx/a.ktx2"},
      {"fx/a.jpeg", std::nullopt, "fx/a.ktx2"},
      {"a.jpg", std::nullopt, "a.ktx2"},
      {"fx/a.bmp", std::nullopt, std::nullopt},
      {"fx.d/a", std::nullopt, std::nullopt},
  };
  // Each path goes through both mappings. The extension matches in either case (.WAV, .PNG), but
  // the folder "audio/" only in lowercase. A name without an extension counts as a wav under
  // audio/, while a texture needs one. A dot in a folder name is no extension: audio/a.b/c gives
  // audio/a.b/c.ogg. Images under UI/ have no ktx2 counterpart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AssetManifest::OggOfAudioWav(c.path), c.ogg);
    EXPECT_EQ(AssetManifest::KtxOfTexture(c.path), c.ktx);
  }
}

TEST(AssetManifest, FiltersShadowedFiles) {
  using Filter = AssetManifest (*)(const AssetManifest&);
  // Both filters have the same signature, so one table can hold cases for either through a
  // function pointer.
  struct Case {
    const char* name;
    Filter filter;
    AssetManifest input;
    std::vector<std::string> dropped;
  } cases[] = {
      {"wav",
       &AssetManifest::WithoutShadowedWav,
       ManifestOf({"audio/x.wav", "audio/x.ogg", "audio/y.wav"}),
       {"audio/x.wav"}},
      {"wav case of ogg", &AssetManifest::WithoutShadowedWav, ManifestOf({"audio/x.wav", "audio/x.OGG"}), {}},
      {"png", &AssetManifest::WithoutShadowedTextures, ManifestOf({"fx/a.png", "fx/a.ktx2"}), {"fx/a.png"}},
      {"two claims", &AssetManifest::WithoutShadowedTextures, ManifestOf({"fx/a.png", "fx/a.jpg", "fx/a.ktx2"}), {}},
      {"claims differ in case",
       &AssetManifest::WithoutShadowedTextures,
       ManifestOf({"fx/a.png", "fx/A.jpg", "fx/a.ktx2"}),
       {}},
      {"exception",
       &AssetManifest::WithoutShadowedTextures,
       ManifestOf({"effects/textures/flare.jpg", "effects/textures/flare.ktx2"}),
       {}},
      {"ktx case differs", &AssetManifest::WithoutShadowedTextures, ManifestOf({"fx/a.png", "fx/A.ktx2"}), {}},
      {"ui", &AssetManifest::WithoutShadowedTextures, ManifestOf({"ui/a.png", "ui/a.ktx2"}), {}},
  };
  // A file is dropped only if its counterpart is listed with exactly the same spelling, so
  // fx/A.ktx2 does not shadow fx/a.png. Two images that map to one ktx2 block each other and both
  // stay. That claim is counted without regard to case: fx/A.jpg also keeps fx/a.png from being
  // dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssetManifest result = c.filter(c.input);
    // Together with the check of each dropped name, the count shows that no other file was lost.
    EXPECT_EQ(result.Files().size(), c.input.Files().size() - c.dropped.size());
    for (const auto& path : c.dropped) EXPECT_FALSE(result.Files().Contains(path)) << path;
    EXPECT_EQ(result.Version(), c.input.Version());
    EXPECT_EQ(result.Created(), c.input.Created());
    // Nothing to drop: the same manifest comes back, not a rebuilt copy.
    EXPECT_EQ(&result.Files() == &c.input.Files(), c.dropped.empty());
    // Each file has size 1, so the total must follow the new table. In the first case a total
    // carried over from the input would be 3 instead of 2.
    EXPECT_EQ(result.TotalBytes(), static_cast<std::int64_t>(result.Files().size()));
  }
}

}  // namespace
}  // namespace vellmar
