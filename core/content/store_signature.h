#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/public_key.h"
#include "content/signing_key.h"

namespace vellmar {

/// What an operator signs for one channel pointer, flat-folder manifest or update feed: the
/// "signed" object of a statement sidecar.
struct SignedStatement {
  /// "channel" (a pointer), "flat" (a flat folder's ".zd-manifest.json") or "feed" (an update feed).
  std::string Type;
  /// The channel name; "" for the store's default pointer and for flat folders.
  std::string Channel;
  /// The version the pointer names (or the flat manifest's version; the feed's newest release).
  std::string Version;
  /// The SHA-256 of the signed document's bytes (the manifest, or the feed), 64 lowercase hex digits.
  std::string Manifest;
  /// Grows with every new statement for the same document; a launcher refuses a lower one.
  std::uint64_t Serial = 0;
  /// UTC time as "yyyy-MM-ddTHH:mm:ssZ"; the statement is refused from then on.
  std::string Expires;

  bool operator==(const SignedStatement&) const = default;
  std::string ToString() const;
  friend void PrintTo(const SignedStatement& value, std::ostream* out) { *out << value.ToString(); }
};

/// What a document must be for its statement to be accepted.
struct StatementClaim {
  std::string Type;
  std::string Channel;
  /// The version that was fetched; none when it is only known after the document (checked later
  /// with StoreSignature::RequireVersion).
  std::optional<std::string> Version;
};

/// Statement sidecars: their canonical form, signing, and the checks a launcher makes. No I/O.
///
/// A sidecar is the strict JSON object {"signed": {...}, "signatures": [{"keyid": ..., "sig": ...}]}.
/// Each signature is Ed25519 over the canonical form of "signed": the compact JSON object with
/// exactly the members type, channel, version, manifest, serial and expires in that order, no white
/// space, strings escaped as JsonWriter::Quote writes them (pure ASCII), serial as a decimal
/// integer. The signature is base64; keyid is PublicKey::KeyId of the signer.
class StoreSignature {
 public:
  /// Sidecars longer than this are refused unread.
  static constexpr std::size_t kMaxSidecarBytes = 64 * 1024;
  /// Signatures beyond this many in one sidecar are refused.
  static constexpr std::size_t kMaxSignatures = 16;
  static constexpr std::string_view kSuffix = ".sig";

  /// The exact bytes that are signed.
  static std::string Canonical(const SignedStatement& statement);
  /// A sidecar with one signature per key, in the order given.
  static std::string Sign(const SignedStatement& statement, std::span<const SigningKey> keys);

  /// The statement of `sidecar` after checking that one of its signatures verifies under one of
  /// `trusted`. Errors are InvalidData errors whose message starts with "assinatura: ": malformed
  /// text, members other than the six, a serial that is not a whole number, an expiry that is not a
  /// UTC time, no valid signature by a trusted key.
  static SignedStatement Verify(std::string_view sidecar, std::span<const PublicKey> trusted);
  /// The statement of a sidecar without checking any signature (for re-signing and monitoring);
  /// errors as Verify.
  static SignedStatement ReadUnchecked(std::string_view sidecar);
  /// The key ids of the signatures of a sidecar, in order.
  static std::vector<std::string> KeyIds(std::string_view sidecar);

  /// Checks a verified statement against what was fetched: type, channel, version when the claim
  /// has one, expiry after `now`, serial not below `highestSerial`. "assinatura: " errors.
  static void RequireClaim(const SignedStatement& statement, const StatementClaim& claim,
                           std::chrono::system_clock::time_point now, std::optional<std::uint64_t> highestSerial);
  /// "assinatura: " error unless `document` hashes to the statement's manifest value.
  static void RequireDocument(const SignedStatement& statement, std::string_view document);
  /// "assinatura: " error unless the document's own version is the statement's.
  static void RequireVersion(const SignedStatement& statement, std::string_view version);

  /// The serial of a new statement for a document: the previous statement's serial + 1, or the
  /// current time in seconds when there is no readable previous statement.
  static std::uint64_t NextSerial(const std::optional<std::string>& previousSidecar,
                                  std::chrono::system_clock::time_point now);

  /// `when` as "yyyy-MM-ddTHH:mm:ssZ".
  static std::string FormatTime(std::chrono::system_clock::time_point when);
  /// The time of "yyyy-MM-ddTHH:mm:ssZ" text; none for any other text or an impossible date. A time
  /// beyond the clock's range (years 0 to 9999 can be written; the clock may hold fewer) reads as the
  /// clock's first or last tick, so it compares with every time the clock holds as the text does.
  static std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text);
  /// "30d", "12h", "90m" or "45s" as a duration; none for anything else (0 and signs included).
  static std::optional<std::chrono::seconds> ParseDuration(std::string_view text);
  /// The expiry of a statement made at `now` that stays valid for `validFor`, in whole seconds; none
  /// past LatestExpiry.
  static std::optional<std::chrono::system_clock::time_point> ExpiryAfter(std::chrono::system_clock::time_point now,
                                                                          std::chrono::seconds validFor);
  /// The latest expiry a statement can carry: the earlier of the clock's last second and
  /// 9999-12-31T23:59:59Z, the last time the statement's date form can write.
  static std::chrono::system_clock::time_point LatestExpiry();
};

}  // namespace vellmar
