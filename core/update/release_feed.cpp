/*
 * Reads and writes the JSON release feed. Parse is strict about the document but lenient about its
 * entries: AssetOf checks each item and returns nullopt for one it cannot use, which leaves the
 * others in the feed. FieldText and HashOf fetch single members for it. IsValidName is the shared
 * rule for names that end up in paths, applied here to file names and by the release builder to
 * channels and ids.
 */
#include "update/release_feed.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"

namespace vellmar {

namespace {

// A missing member and one that is not a string both read as empty; the caller decides whether
// empty is acceptable.
std::string FieldText(const JsonValue& asset, std::string_view name) {
  const JsonValue* value = asset.FindIgnoreCase(name);
  return value && value->IsString() ? value->Text() : std::string();
}

/// A hash of `digits` hexadecimal digits in lower case; empty stays empty; none when malformed.
std::optional<std::string> HashOf(const JsonValue& asset, std::string_view name, std::size_t digits) {
  // Lowering the case first lets feeds with uppercase digits pass and gives hashes a single
  // spelling.
  std::string text = ToLowerAscii(FieldText(asset, name));
  // Empty is a valid result, distinct from nullopt: the asset simply gives no such hash, while
  // nullopt makes AssetOf skip the asset.
  if (text.empty()) return text;
  bool hex =
      std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (text.size() != digits || !hex) return std::nullopt;
  return text;
}

std::optional<ReleaseAsset> AssetOf(const JsonValue& item) {
  if (!item.IsObject()) return std::nullopt;
  auto version = SemanticVersion::Parse(FieldText(item, "Version"));
  if (!version) return std::nullopt;
  std::string type = FieldText(item, "Type");
  if (!EqualsIgnoreCase(type, "Full") && !EqualsIgnoreCase(type, "Delta")) return std::nullopt;
  std::string fileName = FieldText(item, "FileName");
  // An empty name fails as well, so a missing FileName skips the asset. Separators are refused
  // too, so "../a.nupkg" cannot lead out of a folder.
  if (!ReleaseFeed::IsValidName(fileName)) return std::nullopt;
  const JsonValue* size = item.FindIgnoreCase("Size");
  std::optional<std::int64_t> bytes = size ? size->ToInt64() : std::nullopt;
  // Covers a missing size, one that does not convert to a 64-bit integer, and a negative one.
  if (!bytes || *bytes < 0) return std::nullopt;
  auto sha1 = HashOf(item, "SHA1", 40);
  auto sha256 = HashOf(item, "SHA256", 64);
  if (!sha1 || !sha256) return std::nullopt;

  ReleaseAsset asset;
  asset.PackageId = FieldText(item, "PackageId");
  asset.Version = std::move(*version);
  // The type was checked above to be one of the two, so anything but "Full" is a delta here.
  asset.Type = EqualsIgnoreCase(type, "Full") ? ReleaseAssetType::Full : ReleaseAssetType::Delta;
  asset.FileName = std::move(fileName);
  asset.SHA1 = std::move(*sha1);
  asset.SHA256 = std::move(*sha256);
  asset.Size = *bytes;
  asset.NotesMarkdown = FieldText(item, "NotesMarkdown");
  asset.NotesHtml = FieldText(item, "NotesHtml");
  return asset;
}

}  // namespace

std::string ReleaseAsset::ToString() const {
  return "ReleaseAsset { PackageId = " + PackageId + ", Version = " + Version.ToFullString() +
         ", Type = " + (Type == ReleaseAssetType::Full ? "Full" : "Delta") + ", FileName = " + FileName +
         ", SHA1 = " + SHA1 + ", SHA256 = " + SHA256 + ", Size = " + std::to_string(Size) + " }";
}

ReleaseFeed ReleaseFeed::Parse(std::string_view text) {
  JsonValue document = JsonReader::Parse(text, JsonDialect::Strict);
  if (document.IsNull()) return {};
  if (!document.IsObject()) throw Error(ErrorKind::Format, "feed de versões não é um objeto JSON");
  ReleaseFeed feed;
  const JsonValue* assets = document.FindIgnoreCase("Assets");
  // An object without an "Assets" array gives an empty feed rather than an error.
  if (!assets || !assets->IsArray()) return feed;
  for (const JsonValue& item : assets->Items()) {
    if (auto asset = AssetOf(item)) feed.Assets.push_back(std::move(*asset));
  }
  return feed;
}

std::string ReleaseFeed::ToJson() const {
  std::vector<JsonValue> items;
  for (const ReleaseAsset& asset : Assets) {
    items.push_back(JsonValue::Object({
        {"PackageId", JsonValue::String(asset.PackageId)},
        {"Version", JsonValue::String(asset.Version.ToFullString())},
        {"Type", JsonValue::String(asset.Type == ReleaseAssetType::Full ? "Full" : "Delta")},
        {"FileName", JsonValue::String(asset.FileName)},
        {"SHA1", JsonValue::String(asset.SHA1)},
        {"SHA256", JsonValue::String(asset.SHA256)},
        {"Size", JsonValue::Number(asset.Size)},
        {"NotesMarkdown", JsonValue::String(asset.NotesMarkdown)},
        {"NotesHtml", JsonValue::String(asset.NotesHtml)},
    }));
  }
  return JsonWriter::Indented(JsonValue::Object({{"Assets", JsonValue::Array(std::move(items))}})) + "\r\n";
}

bool ReleaseFeed::IsValidName(std::string_view name) {
  // The two dot names consist of allowed characters but mean the current and the parent folder, so
  // they need their own test.
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace vellmar
