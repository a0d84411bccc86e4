#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellmar {

/// `bytes` in standard base64 with padding.
std::string EncodeBase64(std::string_view bytes);
/// The bytes of standard base64 text with padding; none for anything else (white space included).
std::optional<std::string> DecodeBase64(std::string_view text);

/// An Ed25519 public key: what a launcher trusts and what checks a statement's signature.
class PublicKey {
 public:
  static constexpr std::size_t kSize = 32;
  static constexpr std::size_t kSignatureSize = 64;

  /// The key written as base64 of its 32 bytes; none for any other text.
  static std::optional<PublicKey> Parse(std::string_view base64);
  /// The key of exactly 32 raw bytes; none for another length.
  static std::optional<PublicKey> FromBytes(std::string_view bytes);

  std::string Base64() const;
  /// The short id written beside a signature: the first 8 bytes of the key's SHA-256, as 16
  /// lowercase hexadecimal digits.
  std::string KeyId() const;
  /// True when `signature` (64 raw bytes) is this key's signature of exactly `message`. Runs in
  /// constant time with respect to the signature's content.
  bool Verifies(std::string_view message, std::string_view signature) const;

  bool operator==(const PublicKey&) const = default;

 private:
  PublicKey() = default;
  std::array<unsigned char, kSize> m_bytes{};
};

}  // namespace vellmar
