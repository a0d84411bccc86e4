/*
 * Turns the raw signing texts of a command line into loaded keys and a checked validity period.
 * Parsing only fills the bound strings, so an unusable key file or duration surfaces later, when
 * `LoadKeys` or `ValidFor` is called.
 */
#include "signing_options.h"

#include "base/error.h"
#include "base/paths.h"
#include "content/store_signature.h"

namespace vellmar::store {

void SigningOptions::Register(CLI::App& command, bool required) {
  CLI::Option* key = command.add_option("--sign-key", KeyFiles,
                                        "Private key file (from keygen) that signs; repeat to sign with several");
  if (required) key->required();
  command.add_option("--expires", Expires, "How long the statements stay valid: 30d, 12h, 90m or 45s (default 30d)");
}

// Keys come back in command-line order, and the list is empty when no --sign-key was given.
std::vector<SigningKey> SigningOptions::LoadKeys() const {
  std::vector<SigningKey> keys;
  for (const std::string& file : KeyFiles) keys.push_back(SigningKey::Load(PathFromUtf8(file)));
  return keys;
}

std::chrono::seconds SigningOptions::ValidFor() const {
  std::optional<std::chrono::seconds> duration = StoreSignature::ParseDuration(Expires);
  if (!duration)
    throw Error(ErrorKind::Argument, "--expires: invalid duration " + Expires + " (e.g. 30d, 12h, 90m, 45s)");
  // A well-formed duration can still reach too far, so the end is tested from the current time:
  // 30d means now plus 2,592,000 seconds.
  if (!StoreSignature::ExpiryAfter(std::chrono::system_clock::now(), *duration)) {
    throw Error(ErrorKind::Argument, "--expires: " + Expires + " ends after " +
                                         StoreSignature::FormatTime(StoreSignature::LatestExpiry()) +
                                         ", the latest expiry a statement can carry");
  }
  return *duration;
}

}  // namespace vellmar::store
