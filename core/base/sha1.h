#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/hash_digest.h"

namespace vellmar {

/// Incremental SHA-1 (the system's cryptography), only for checking files against older documents that name no
/// SHA-256. Feed bytes with Update, then take the digest once with Final.
class Sha1 {
 public:
  Sha1() : m_digest(HashDigest::Algorithm::Sha1) {}

  void Update(const void* data, std::size_t size) { m_digest.Update(data, size); }
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  /// The digest as 40 lowercase hexadecimal digits.
  std::string Final() { return m_digest.Final(); }

  /// The digest of `bytes` as 40 lowercase hexadecimal digits.
  static std::string Of(std::string_view bytes);
  /// The digest of the file at `path`, read in large blocks. An Io error when it cannot be opened or
  /// read; a cancellation error when `cancel` fires.
  static std::string HashFile(const std::filesystem::path& path, const std::stop_token& cancel = {});

 private:
  HashDigest m_digest;
};

}  // namespace vellmar
