/*
 * Signs the documents of a store folder by writing a sidecar beside each one. SignPointer and
 * SignFlat read a document, build a statement from its version and a SHA-256, and hand it to
 * Write, which fills in the serial and expiry, signs and replaces the sidecar. SignAll gets its
 * keys from SignableKeys and lets ChannelOfKey route each to one of those two. No state is held
 * between calls: the serial continues from the sidecar on disk.
 */
#include "content/store_signer.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "platform/atomic_file.h"
#include "platform/directory_listing.h"
#include "platform/file_reads.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

constexpr std::string_view kFlatManifest = ".zd-manifest.json";
constexpr std::string_view kChannelsPrefix = "channels/";
constexpr std::string_view kJsonSuffix = ".json";

// An absent file becomes a NotFound error that names the store key, not the local path.
std::string ReadRequired(const std::filesystem::path& store, const std::string& key) {
  std::optional<std::string> bytes = platform::ReadWholeFile(store / PathFromUtf8(key));
  if (!bytes) throw Error(ErrorKind::NotFound, "ausente na loja: " + key);
  return *bytes;
}

// Both callers pass `statement` with Serial 0 and an empty Expires; the two are set here, before
// signing, so that the signature covers them.
SignedDocument Write(const std::filesystem::path& store, const std::string& key, SignedStatement statement,
                     std::span<const SigningKey> keys, std::chrono::seconds validFor) {
  const auto now = std::chrono::system_clock::now();
  std::filesystem::path sidecar = store / PathFromUtf8(key + std::string(StoreSignature::kSuffix));
  std::optional<std::chrono::system_clock::time_point> expires = StoreSignature::ExpiryAfter(now, validFor);
  if (!expires) throw Error(ErrorKind::Argument, "validade longa demais: " + std::to_string(validFor.count()) + " s");
  // The old sidecar has to be read before the replacement below, since the new serial follows the
  // one in it. On a first signing NextSerial gets an empty optional.
  statement.Serial = StoreSignature::NextSerial(platform::ReadWholeFile(sidecar), now);
  statement.Expires = StoreSignature::FormatTime(*expires);
  AtomicFile::ReplaceWithSuffix(sidecar, StoreSignature::Sign(statement, keys), ".tmp");
  return {key, std::move(statement)};
}

}  // namespace

SignedDocument StoreSigner::SignPointer(const std::filesystem::path& store, const std::string& channel,
                                        std::span<const SigningKey> keys, std::chrono::seconds validFor) {
  const std::string key = AssetChannel::PointerKey(channel);
  ChannelPointer pointer = AssetChannel::ParsePointer(ReadRequired(store, key), channel);
  // The digest is taken over the manifest's bytes, not the pointer's, so a manifest rewritten
  // under the same key no longer matches the statement even if the pointer stays as it was.
  SignedStatement statement{"channel", channel, pointer.Version, Sha256::Of(ReadRequired(store, pointer.ManifestKey)),
                            0,         ""};
  return Write(store, key, std::move(statement), keys, validFor);
}

SignedDocument StoreSigner::SignFlat(const std::filesystem::path& folder, std::span<const SigningKey> keys,
                                     std::chrono::seconds validFor) {
  const std::string key(kFlatManifest);
  // One read supplies both the version and the digest, so the two describe the same bytes.
  std::string text = ReadRequired(folder, key);
  SignedStatement statement{"flat", "", AssetManifest::Parse(text).Version(), Sha256::Of(text), 0, ""};
  return Write(folder, key, std::move(statement), keys, validFor);
}

std::vector<SignedDocument> StoreSigner::SignAll(const std::filesystem::path& store, std::span<const SigningKey> keys,
                                                 std::chrono::seconds validFor) {
  std::vector<SignedDocument> documents;
  // An error from one document ends the loop; sidecars already replaced for earlier keys stay in
  // place.
  for (const std::string& key : SignableKeys(store)) {
    std::optional<std::string> channel = ChannelOfKey(key);
    // "current.json" yields an empty string, which still counts as a value and so goes to
    // SignPointer. Of the keys SignableKeys returns, only the flat manifest yields none.
    documents.push_back(channel ? SignPointer(store, *channel, keys, validFor) : SignFlat(store, keys, validFor));
  }
  return documents;
}

std::vector<std::string> StoreSigner::SignableKeys(const std::filesystem::path& store) {
  std::vector<std::string> keys;
  std::error_code error;
  if (platform::IsRegularFile(store / "current.json", error)) keys.push_back("current.json");
  std::vector<std::string> channels;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(store / "channels", error)) {
    std::string name = PathToUtf8(entry.Path.filename());
    std::string key = std::string(kChannelsPrefix) + name;
    std::error_code ignored;
    // ChannelOfKey filters by name, so a file such as "channels/notes.txt" is left out.
    if (platform::IsRegularFile(entry.Path, ignored) && ChannelOfKey(key)) channels.push_back(key);
  }
  // Directory listings come in no dependable order; sorting keeps the signing order the same from
  // run to run.
  std::sort(channels.begin(), channels.end());
  keys.insert(keys.end(), channels.begin(), channels.end());
  if (platform::IsRegularFile(store / PathFromUtf8(kFlatManifest), error)) keys.emplace_back(kFlatManifest);
  return keys;
}

std::optional<std::string> StoreSigner::ChannelOfKey(const std::string& key) {
  if (key == "current.json") return "";
  if (!key.starts_with(kChannelsPrefix) || !key.ends_with(kJsonSuffix)) return std::nullopt;
  // For "channels/beta.json" this takes 18 - 9 - 5 = 4 characters from position 9: "beta". The
  // prefix ends in "/" and the suffix starts with ".", so they cannot overlap and the length
  // cannot drop below 0.
  std::string name = key.substr(kChannelsPrefix.size(), key.size() - kChannelsPrefix.size() - kJsonSuffix.size());
  if (!AssetChannel::IsName(name)) return std::nullopt;
  return name;
}

void StoreSigner::RequireKeysForSigned(const std::filesystem::path& document, std::span<const SigningKey> keys) {
  if (!keys.empty()) return;
  std::filesystem::path sidecar = document;
  // Appending with += adds no separator, so the suffix joins the file name and the sidecar stays
  // in the document's folder.
  sidecar += std::string(StoreSignature::kSuffix);
  std::error_code error;
  if (!platform::Exists(sidecar, error)) return;
  const std::string name = PathToUtf8(document.filename());
  throw Error(ErrorKind::InvalidOperation, name + " é assinado (" + PathToUtf8(sidecar.filename()) +
                                               "): assine com --sign-key, ou apague " + PathToUtf8(sidecar) +
                                               " de propósito para deixar de assinar");
}

bool StoreSigner::IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path inner = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
  // Without a canonical form the path is only tidied as text: "." and ".." are folded, links stay
  // unresolved.
  if (error) inner = std::filesystem::absolute(file).lexically_normal();
  std::filesystem::path outer = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
  if (error) outer = std::filesystem::absolute(folder).lexically_normal();
  // Compares whole path elements, not characters: with `outer` "/a/b", "/a/b/c" runs to the end of
  // `outer` and is inside, while "/a/bc" stops at "b" and is not.
  auto outerEnd = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first;
  // A trailing separator leaves an empty last element in `outer`.
  return outerEnd == outer.end() || (outerEnd->empty() && std::next(outerEnd) == outer.end());
}

}  // namespace vellmar
