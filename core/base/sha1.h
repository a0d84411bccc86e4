#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vellmar {

/// Incremental SHA-1 (OpenSSL EVP), only for checking files against older documents that name no
/// SHA-256. Feed bytes with Update, then take the digest once with Final.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(Sha1&&) noexcept;
  Sha1& operator=(Sha1&&) noexcept;

  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  /// The digest as 40 lowercase hexadecimal digits.
  std::string Final();

  /// The digest of `bytes` as 40 lowercase hexadecimal digits.
  static std::string Of(std::string_view bytes);

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace vellmar
