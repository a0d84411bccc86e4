#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vellmar {

/// An incremental message digest on OpenSSL's EVP interface (which uses the CPU's hash
/// instructions where present). Feed bytes with Update, then take the digest once with Final.
class EvpDigest {
 public:
  enum class Algorithm { Sha1, Sha256 };

  explicit EvpDigest(Algorithm algorithm);
  ~EvpDigest();
  EvpDigest(EvpDigest&&) noexcept;
  EvpDigest& operator=(EvpDigest&&) noexcept;

  void Update(const void* data, std::size_t size);
  /// The digest as lowercase hexadecimal digits.
  std::string Final();

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace vellmar
