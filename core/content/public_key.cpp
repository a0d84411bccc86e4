/*
 * Converts between raw bytes and base64 with libsodium, and builds on that a key that can check
 * signatures. Parse decodes and passes the bytes to FromBytes, whose length check guards the fixed
 * array, so a key from either holds exactly 32 given bytes.
 */
#include "content/public_key.h"

#include <sodium.h>

#include "base/sha256.h"
#include "content/sodium_ready.h"

namespace vellmar {

std::string EncodeBase64(std::string_view bytes) {
  // The length counts a terminating zero: 32 bytes give 45, of which 44 are text.
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the terminating zero
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Room for the largest result: 44 characters reserve 36 bytes, and `length` later cuts them to
  // the real count.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // Given an end pointer, libsodium stops at a foreign character and still reports success, so
  // only this comparison refuses trailing text.
  if (end != text.data() + text.size()) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<PublicKey> PublicKey::Parse(std::string_view base64) {
  std::optional<std::string> bytes = DecodeBase64(base64);
  return bytes ? FromBytes(*bytes) : std::nullopt;
}

std::optional<PublicKey> PublicKey::FromBytes(std::string_view bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  PublicKey key;
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(key.m_bytes.data()));
  return key;
}

std::string PublicKey::Base64() const {
  return EncodeBase64({reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()});
}

std::string PublicKey::KeyId() const {
  return Sha256::Of({reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()}).substr(0, 16);
}

bool PublicKey::Verifies(std::string_view message, std::string_view signature) const {
  // libsodium takes no signature length and reads 64 bytes, so a shorter one must be refused
  // first.
  if (signature.size() != kSignatureSize) return false;
  RequireSodium();
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     m_bytes.data()) == 0;
}

}  // namespace vellmar
