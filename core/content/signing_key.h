#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "content/public_key.h"

namespace vellmar {

/// An operator's Ed25519 private key. Its file holds the 32-byte seed and nothing else; the
/// secret is wiped from memory when the object goes.
class SigningKey {
 public:
  static constexpr std::size_t kSeedSize = 32;

  /// A new key from the system's random source.
  static SigningKey Generate();
  /// The key of a 32-byte seed; an Argument error for another length.
  static SigningKey FromSeed(std::string_view seed);
  /// The key in `file`; NotFound or Io errors when it cannot be read, a Format error when it does
  /// not hold exactly 32 bytes.
  static SigningKey Load(const std::filesystem::path& file);

  /// Writes the seed to `file`, which must not exist yet, readable and writable by its owner only
  /// (see platform::WriteNewPrivateFile). An Io error when it exists or cannot be written.
  void Save(const std::filesystem::path& file) const;

  const PublicKey& Public() const { return m_public; }
  /// The 64-byte signature of exactly `message`.
  std::string Sign(std::string_view message) const;

  SigningKey(const SigningKey& other) = default;
  SigningKey& operator=(const SigningKey& other) = default;
  ~SigningKey();

 private:
  SigningKey(const std::array<unsigned char, 64>& secret, PublicKey publicKey)
      : m_secret(secret), m_public(std::move(publicKey)) {}

  std::array<unsigned char, 64> m_secret;
  PublicKey m_public;
};

}  // namespace vellmar
