#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "content/signing_key.h"
#include "content/store_signature.h"

namespace vellmar {

/// One statement sidecar written into a store folder.
struct SignedDocument {
  /// The store key of the signed document ("channels/beta.json", "current.json", ".zd-manifest.json").
  std::string Key;
  SignedStatement Statement;

  bool operator==(const SignedDocument&) const = default;
};

/// Writes statement sidecars into a store folder, never touching its content. Each new statement
/// takes the serial after the old sidecar's (the current time in seconds without one) and expires
/// `validFor` from now (an Argument error, before anything is written, when that is after
/// StoreSignature::LatestExpiry); the sidecar is replaced in one rename.
class StoreSigner {
 public:
  /// Signs the pointer of `channel` ("" = "current.json") of the store folder `store`: its version
  /// and the SHA-256 of the manifest it names. NotFound when the pointer or manifest is missing.
  static SignedDocument SignPointer(const std::filesystem::path& store, const std::string& channel,
                                    std::span<const SigningKey> keys, std::chrono::seconds validFor);
  /// Signs the ".zd-manifest.json" of the flat folder `folder`.
  static SignedDocument SignFlat(const std::filesystem::path& folder, std::span<const SigningKey> keys,
                                 std::chrono::seconds validFor);
  /// Signs again every pointer ("current.json", "channels/*.json") and a flat manifest of `store`.
  static std::vector<SignedDocument> SignAll(const std::filesystem::path& store, std::span<const SigningKey> keys,
                                             std::chrono::seconds validFor);

  /// The store keys of every signable document of `store`: "current.json", the valid channel
  /// pointers below "channels/" (sorted) and ".zd-manifest.json", where present.
  static std::vector<std::string> SignableKeys(const std::filesystem::path& store);
  /// The channel of a pointer key ("" for "current.json"); none for other keys.
  static std::optional<std::string> ChannelOfKey(const std::string& key);

  /// Refuses, with an InvalidOperation error, to change the signed document `document` without `keys`
  /// while its statement sidecar lies beside it: the old statement would no longer match, and every
  /// launcher that trusts keys would refuse the document. The message says to sign with --sign-key or
  /// to delete the sidecar on purpose.
  static void RequireKeysForSigned(const std::filesystem::path& document, std::span<const SigningKey> keys);

  /// True when `file` is `folder` or lies below it (after resolving links as far as they exist).
  static bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder);
};

}  // namespace vellmar
