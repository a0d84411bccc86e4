/*
 * Creates, loads, saves and uses an Ed25519 key pair through libsodium. Generate and Load both end
 * in FromSeed, which derives the whole pair from the seed, so a saved key comes back identical
 * when its file is read.
 */
#include "content/signing_key.h"

#include <iterator>
#include <optional>

#include "base/paths.h"
#include "content/sodium_ready.h"
#include "platform/file_system.h"
#include "platform/private_file.h"
#include "platform/read_only_file.h"

namespace vellmar {

namespace {

// A key file is 32 bytes; reading stops a little beyond that so that any longer file is refused
// without being read whole.
constexpr std::size_t kReadLimit = SigningKey::kSeedSize + 1;

}  // namespace

SigningKey SigningKey::Generate() {
  RequireSodium();
  std::string seed(kSeedSize, '\0');
  // Needs RequireSodium first, since sodium_init prepares the random source.
  randombytes_buf(seed.data(), seed.size());
  SigningKey key = FromSeed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

SigningKey SigningKey::FromSeed(std::string_view seed) {
  if (seed.size() != kSeedSize) throw Error(ErrorKind::Argument, "a semente da chave tem 32 bytes");
  RequireSodium();
  std::array<unsigned char, 64> secret{};
  std::array<unsigned char, PublicKey::kSize> publicBytes{};
  // Fills the 64-byte secret with the seed followed by the public key; Save relies on that layout.
  crypto_sign_seed_keypair(publicBytes.data(), secret.data(), reinterpret_cast<const unsigned char*>(seed.data()));
  auto publicKey = PublicKey::FromBytes({reinterpret_cast<const char*>(publicBytes.data()), publicBytes.size()});
  SigningKey key(secret, *publicKey);
  // The key holds its own copy by now. Unlike a plain memset, sodium_memzero is not optimised
  // away.
  sodium_memzero(secret.data(), secret.size());
  return key;
}

SigningKey SigningKey::Load(const std::filesystem::path& file) {
  std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(file);
  if (!in) {
    std::error_code error;
    if (!platform::Exists(file, error)) {
      throw Error(ErrorKind::NotFound, "chave ausente: " + PathToUtf8(file));
    }
    throw Error(ErrorKind::Io, "chave ilegível: " + PathToUtf8(file));
  }
  std::string seed(kReadLimit, '\0');
  // Cuts the buffer to the bytes really read: a 20-byte file leaves 20 and a 40-byte file stops at
  // 33, so both fail the size check below.
  seed.resize(platform::ReadFullyAt(*in, 0, seed));
  if (seed.size() != kSeedSize) {
    sodium_memzero(seed.data(), seed.size());
    throw Error(ErrorKind::Format, "arquivo de chave inválido (não tem 32 bytes): " + PathToUtf8(file));
  }
  SigningKey key = FromSeed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

void SigningKey::Save(const std::filesystem::path& file) const {
  std::string seed(reinterpret_cast<const char*>(m_secret.data()), kSeedSize);  // the seed leads the secret
  // The seed copy is wiped on both ways out, including a refused or failed write.
  try {
    platform::WriteNewPrivateFile(file, seed);
  } catch (...) {
    sodium_memzero(seed.data(), seed.size());
    throw;
  }
  sodium_memzero(seed.data(), seed.size());
}

std::string SigningKey::Sign(std::string_view message) const {
  std::string signature(PublicKey::kSignatureSize, '\0');
  // The length output may be null because a detached Ed25519 signature is always 64 bytes.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), m_secret.data());
  return signature;
}

SigningKey::~SigningKey() { sodium_memzero(m_secret.data(), m_secret.size()); }

}  // namespace vellmar
