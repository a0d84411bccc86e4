/*
 * Checks how channel names, versions and digests become store keys, and how a small JSON pointer
 * document becomes a version and a manifest key. The name rules come first because the key builder
 * and the pointer reader both refuse a bad channel with the same text. Failing calls pass through
 * one helper that hands back the error message, so the tests can compare exact texts. Tables of
 * cases drive the loops, and the trace at the top of each loop body ties a failure to its input.
 */
#include "content/asset_channel.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/error_message.h"

namespace vellmar {
namespace {

// Fixes the error kind to Format, so an expectation needs only the call and its text.
std::string ChannelFormatMessage(const std::function<void()>& call) {
  return test::ErrorMessage(ErrorKind::Format, call);
}

// 4 + 60 = 64 lowercase hex digits. The start differs from the filler, so a wrong directory prefix
// in an object key would show.
const std::string kChannelSha = "3fa4" + std::string(60, 'c');

// The length limit is pinned from both sides: 64 letters pass and 65 fail. A hyphen may stand
// inside a name ("x-1") but not lead it ("-x").
TEST(AssetChannel, ValidatesChannelNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"a", true},        {"0", true},    {"x-1", true},  {"classic", true}, {std::string(64, 'a'), true},
      {"Classic", false}, {"-x", false},  {"a_b", false}, {"ab ", false},    {std::string(65, 'a'), false},
      {"a.b", false},     {"ção", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssetChannel::IsName(c.name), c.valid);
    if (c.valid) {
      // AssertName gives the accepted name back, so a caller can check and use it in one
      // expression.
      EXPECT_EQ(AssetChannel::AssertName(c.name), c.name);
    } else {
      EXPECT_EQ(ChannelFormatMessage([&] { AssetChannel::AssertName(c.name); }),
                "canal inválido \"" + c.name + "\" (letras minúsculas, dígitos e \"-\"; até 64)");
    }
  }
  // An empty name means no channel: no error, but no name either. It stands apart from the table,
  // whose loop expects either the name back or an error.
  EXPECT_EQ(AssetChannel::AssertName(""), std::nullopt);
}

TEST(AssetChannel, FormsStoreKeys) {
  EXPECT_EQ(AssetChannel::PointerKey(""), "current.json");
  EXPECT_EQ(AssetChannel::PointerKey("classic"), "channels/classic.json");
  // The version is the first argument although the channel comes first in the key; swapping them
  // would still compile.
  EXPECT_EQ(AssetChannel::ManifestKey("1.4.0", "classic"), "manifests/classic/1.4.0.json");
  EXPECT_EQ(AssetChannel::ManifestKey("1.4.0", ""), "manifests/1.4.0.json");
  // The first two digits become the directory and the file name keeps the whole digest: 3fa4cc...
  // goes to objects/3f/3fa4cc...
  EXPECT_EQ(AssetChannel::ObjectKey(kChannelSha), "objects/3f/" + kChannelSha);
  // The channel is checked before the version.
  EXPECT_EQ(ChannelFormatMessage([] { AssetChannel::ManifestKey("1 0", "Bad"); }),
            "canal inválido \"Bad\" (letras minúsculas, dígitos e \"-\"; até 64)");
  // The same bad version as above, reached now that the channel passes.
  EXPECT_EQ(ChannelFormatMessage([] { AssetChannel::ManifestKey("1 0", "ok"); }),
            "versão inválida \"1 0\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)");
  // Uppercase hex, 63 digits and an empty text are refused alike. The message repeats the text as
  // given, so for the empty one it ends after the colon and space.
  for (std::string bad : {std::string(64, 'A'), std::string(63, 'a'), std::string("")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ChannelFormatMessage([&] { AssetChannel::ObjectKey(bad); }), "não é um sha256: " + bad);
  }
}

TEST(AssetChannel, ParsesPointers) {
  struct Case {
    const char* name;
    const char* json;
    const char* channel;
    ChannelPointer expected;
  } cases[] = {
      {"default key", R"({"version":"1.4.0"})", "classic", {"1.4.0", "manifests/classic/1.4.0.json"}},
      {"no channel", R"({"version":"2"})", "", {"2", "manifests/2.json"}},
      {"manifest null", R"({"version":"1.4.0","manifest":null})", "c", {"1.4.0", "manifests/c/1.4.0.json"}},
      {"manifest number", R"({"version":"1","manifest":5})", "", {"1", "manifests/1.json"}},
      {"other key", R"({"version":"1","manifest":"manifests/x/y.json","extra":[1]})", "c", {"1", "manifests/x/y.json"}},
  };
  // A missing, null or numeric manifest falls back to the key formed from version and channel. A
  // string is taken as it stands and need not lie in the channel's own directory: channel "c"
  // accepts manifests/x/y.json.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssetChannel::ParsePointer(c.json, c.channel), c.expected);
  }
}

TEST(AssetChannel, RejectsBadPointers) {
  struct Case {
    const char* json;
    const char* channel;
    std::string message;
  } cases[] = {
      {R"({"version":1})", "classic", "channels/classic.json: sem version"},
      {R"({"version":null})", "", "current.json: sem version"},
      {R"({"manifest":"manifests/a.json"})", "", "current.json: sem version"},
      {R"(["1.0"])", "", "current.json: sem version"},
      {R"({"version":"1.0 beta"})", "", "versão inválida \"1.0 beta\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)"},
      {R"({"version":"1","manifest":"manifests/../x.json"})", "c",
       "channels/c.json: chave de manifest ruim \"manifests/../x.json\""},
      {R"({"version":"1","manifest":"objects/ab/cd"})", "", "current.json: chave de manifest ruim \"objects/ab/cd\""},
      {R"({"version":"1","manifest":"manifests"})", "", "current.json: chave de manifest ruim \"manifests\""},
      {R"({"version":"1","manifest":"manifests/"})", "", "current.json: chave de manifest ruim \"manifests/\""},
      {R"({"version":"1","manifest":"Manifests/a.json"})", "",
       "current.json: chave de manifest ruim \"Manifests/a.json\""},
      {"{\"version\":\"1\",\"manifest\":\"manifests/a\\\\b.json\"}", "",
       "current.json: chave de manifest ruim \"manifests/a\\b.json\""},
      {R"({"version":"1"})", "Classic", "canal inválido \"Classic\" (letras minúsculas, dígitos e \"-\"; até 64)"},
  };
  // Errors about the pointer's content start with the pointer's own key, "channels/c.json: " for
  // channel "c". A bad version or channel gives the validator's text without that prefix. A
  // version that is not a string counts as missing, and so does a document that is an array.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ChannelFormatMessage([&] { AssetChannel::ParsePointer(c.json, c.channel); }), c.message);
  }
  // Malformed JSON fails with the reader's own Format error.
  for (const char* json : {"", "{", "{\"version\":\"1\",}", "{\"version\":\"1\"} x"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(ChannelFormatMessage([&] { AssetChannel::ParsePointer(json, ""); }).empty());
  }
}

}  // namespace
}  // namespace vellmar
