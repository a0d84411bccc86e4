/*
 * Builds and checks the store keys under which pointers, manifests and objects are found. The key
 * builders pass their input through a validator first, so a bad channel, version or hash throws a
 * Format error instead of ending up in a key. ParsePointer works the other way round: it reads a
 * pointer document and returns a version and manifest key that have been checked too.
 */
#include "content/asset_channel.h"

#include "base/error.h"
#include "base/json.h"
#include "content/asset_manifest.h"

namespace vellmar {

std::ostream& operator<<(std::ostream& out, const ChannelPointer& pointer) {
  return out << "ChannelPointer { Version = " << pointer.Version << ", ManifestKey = " << pointer.ManifestKey << " }";
}

void PrintTo(const ChannelPointer& pointer, std::ostream* out) { *out << pointer; }

namespace {

constexpr std::string_view kManifestPrefix = "manifests/";
// The length of "manifests/" itself. The bare prefix meets this minimum and is refused by
// IsSafePath, because its last segment is empty.
constexpr std::size_t kMinManifestKey = 10;

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool AssetChannel::IsName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '-') return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::optional<std::string> AssetChannel::AssertName(std::string_view name) {
  // Must come before IsName, which refuses an empty name; the callers take none as the sign to
  // leave the channel out of the key.
  if (name.empty()) return std::nullopt;
  if (!IsName(name)) {
    throw Error(ErrorKind::Format,
                "canal inválido \"" + std::string(name) + "\" (letras minúsculas, dígitos e \"-\"; até 64)");
  }
  return std::string(name);
}

std::string AssetChannel::PointerKey(std::string_view channel) {
  std::optional<std::string> name = AssertName(channel);
  return name ? "channels/" + *name + ".json" : "current.json";
}

std::string AssetChannel::ManifestKey(const std::string& version, std::string_view channel) {
  std::optional<std::string> name = AssertName(channel);
  AssetManifest::AssertVersion(version);
  // Channel "beta" and version "1.2" give "manifests/beta/1.2.json"; without a channel the key is
  // "manifests/1.2.json".
  return std::string(kManifestPrefix) + (name ? *name + "/" : "") + version + ".json";
}

std::string AssetChannel::ObjectKey(std::string_view sha256) {
  if (!AssetManifest::IsSha256(sha256)) throw Error(ErrorKind::Format, "não é um sha256: " + std::string(sha256));
  return "objects/" + std::string(sha256.substr(0, 2)) + "/" + std::string(sha256);
}

ChannelPointer AssetChannel::ParsePointer(std::string_view json, std::string_view channel) {
  std::string key = PointerKey(channel);
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  const JsonValue* version = root.IsObject() ? root.Find("version") : nullptr;
  if (!version || !version->IsString()) throw Error(ErrorKind::Format, key + ": sem version");
  AssetManifest::AssertVersion(version->Text());
  // A root that is not an object has already thrown at the version test, so Find can be called
  // here without another check.
  const JsonValue* manifest = root.Find("manifest");
  // A "manifest" member that is absent or not a string counts as not given, and the key is derived
  // from the version and channel.
  std::string manifestKey = manifest && manifest->IsString() ? manifest->Text() : ManifestKey(version->Text(), channel);
  if (manifestKey.size() < kMinManifestKey || !manifestKey.starts_with(kManifestPrefix) ||
      !AssetManifest::IsSafePath(manifestKey)) {
    throw Error(ErrorKind::Format, key + ": chave de manifest ruim \"" + manifestKey + "\"");
  }
  return {version->Text(), manifestKey};
}

}  // namespace vellmar
