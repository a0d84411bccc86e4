// Statement sidecars (".sig"): any bytes give a statement or an "assinatura: " refusal. What is read
// holds a SHA-256 and a UTC expiry, signs and reads back as itself, and passes Verify only as the same
// statement; checking its claim compares the expiry with a clock time, whatever year it names.
#include <chrono>
#include <string>

#include "content/asset_manifest.h"
#include "content/public_key.h"
#include "content/signing_key.h"
#include "content/store_signature.h"
#include "fuzz_document.h"

using namespace vellmar;

namespace {

/// The key that signed the seeds: a fixed seed, so that mutations of a signed sidecar can verify.
const SigningKey& SeedKey() {
  static const SigningKey key = SigningKey::FromSeed(std::string(SigningKey::kSeedSize, 'v'));
  return key;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SigningKey& key = SeedKey();
  const PublicKey trusted[] = {key.Public()};
  auto statement = fuzz::ParseDocument(data, size, StoreSignature::ReadUnchecked, {ErrorKind::InvalidData});
  if (!statement) return 0;
  fuzz::Require(AssetManifest::IsSha256(statement->Manifest), "manifest is not a SHA-256");
  std::optional<std::chrono::system_clock::time_point> expires = StoreSignature::ParseTime(statement->Expires);
  fuzz::Require(expires.has_value(), "expiry is not a UTC time");
  fuzz::Require(IsAscii(StoreSignature::Canonical(*statement)), "canonical form is not ASCII");

  const SigningKey keys[] = {key};
  auto signedAgain = fuzz::ParseDocument(
      data, size,
      [&](std::string_view) { return StoreSignature::Verify(StoreSignature::Sign(*statement, keys), trusted); }, {});
  fuzz::Require(*signedAgain == *statement, "a signed statement reads back as another one");

  auto verified =
      fuzz::ParseDocument(data, size, [&](std::string_view text) { return StoreSignature::Verify(text, trusted); },
                          {ErrorKind::InvalidData});
  if (verified) fuzz::Require(*verified == *statement, "Verify reads another statement than ReadUnchecked");
  fuzz::Require(StoreSignature::KeyIds(fuzz::AsText(data, size)).size() <= StoreSignature::kMaxSignatures,
                "more key ids than signatures allowed");

  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  const StatementClaim claim{statement->Type, statement->Channel, statement->Version};
  auto admitted = fuzz::ParseDocument(data, size,
                                      [&](std::string_view) {
                                        StoreSignature::RequireClaim(*statement, claim, now, std::nullopt);
                                        return true;
                                      },
                                      {ErrorKind::InvalidData});
  fuzz::Require(admitted.has_value() == (*expires > now), "expiry judged against the clock's reading");
  return 0;
}
