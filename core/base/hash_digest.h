#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vellmar {

/// An incremental message digest from the system's cryptography (OpenSSL's EVP on Linux, CNG on
/// Windows; both use the processor's hash instructions where present). Feed bytes with Update, then take
/// the digest once with Final.
class HashDigest {
 public:
  enum class Algorithm { Sha1, Sha256 };

  explicit HashDigest(Algorithm algorithm);
  ~HashDigest();
  HashDigest(HashDigest&&) noexcept;
  HashDigest& operator=(HashDigest&&) noexcept;

  void Update(const void* data, std::size_t size);
  /// The digest as lowercase hexadecimal digits.
  std::string Final();

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

/// `size` bytes as lowercase hexadecimal digits.
std::string HexDigits(const unsigned char* bytes, std::size_t size);

}  // namespace vellmar
