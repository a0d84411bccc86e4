// Manifests: the streaming parser agrees with a plain parse over the JSON tree, and whatever parses
// holds only safe paths, SHA-256 texts and sizes from 0 whose sum is the total.
#include "base/json.h"
#include "content/asset_manifest.h"
#include "content/manifest_parser.h"
#include "fuzz_document.h"

using namespace vellmar;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw Error(ErrorKind::Format, message); }

// The document's rules read straight off a JsonValue: first occurrences of members count, entries
// are checked in document order, a later entry of a path wins, the version is checked last.
AssetManifest Reference(std::string_view text) {
  JsonValue root = JsonReader::Parse(text, JsonDialect::Strict);
  if (!root.IsObject()) Fail("manifest: não é um objeto");
  const JsonValue* version = root.Find("version");
  if (!version || !version->IsString()) Fail("manifest: sem version");
  const JsonValue* created = root.Find("created");
  if (!created || !created->IsString()) Fail("manifest: sem created");
  const JsonValue* files = root.Find("files");
  if (!files || !files->IsObject()) Fail("manifest: sem files");
  ManifestTable::Builder map;
  for (const auto& [path, value] : files->Members()) {
    if (!AssetManifest::IsSafePath(path)) Fail("manifest: caminho inseguro \"" + path + "\"");
    const JsonValue* sha = value.IsObject() ? value.Find("sha256") : nullptr;
    if (sha && !sha->IsString() && !sha->IsNull())
      Fail("JSON: tipo errado em \"sha256\" de " + path + " (esperado texto)");
    const JsonValue* size = value.IsObject() ? value.Find("size") : nullptr;
    auto bytes = size && size->IsNumber() ? size->ToInt64() : std::nullopt;
    if (!bytes || *bytes < 0 || !sha || !AssetManifest::IsSha256(sha->Text()))
      Fail("manifest: entrada ruim em " + path);
    map.Add(path, ManifestEntry{*bytes, Sha256Digest::Parse(sha->Text())});
  }
  return AssetManifest(version->Text(), created->Text(), std::move(map).Build());
}

// JSON syntax errors count as one refusal, whatever their wording.
std::string Refusal(const std::string& message) {
  return message.starts_with("JSON inválido") ? "JSON inválido" : message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string referenceRefusal, streamedRefusal;
  auto reference = fuzz::ParseDocument(data, size, Reference, {ErrorKind::Format}, &referenceRefusal);
  auto streamed = fuzz::ParseDocument(data, size, ManifestParser::Parse, {ErrorKind::Format}, &streamedRefusal);
  fuzz::Require(reference.has_value() == streamed.has_value(), "one parser accepts what the other refuses");
  if (!reference) {
    fuzz::Require(Refusal(referenceRefusal) == Refusal(streamedRefusal), "the parsers refuse with different errors");
    return 0;
  }
  fuzz::Require(reference->Version() == streamed->Version() && reference->Created() == streamed->Created() &&
                    reference->Files() == streamed->Files() && reference->TotalBytes() == streamed->TotalBytes(),
                "the parsers read different manifests");
  fuzz::Require(AssetManifest::IsVersion(streamed->Version()), "version text");
  __int128 sum = 0;
  for (const auto& [path, entry] : streamed->Files()) {
    fuzz::Require(AssetManifest::IsSafePath(path), "unsafe path");
    fuzz::Require(AssetManifest::IsSha256(entry.Sha256.Hex()), "SHA-256 text");
    fuzz::Require(entry.Size >= 0, "negative size");
    sum += entry.Size;
  }
  fuzz::Require(sum == streamed->TotalBytes(), "total is not the sum of the sizes");
  return 0;
}
