#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/hash_digest.h"

namespace vellmar {

/// Incremental SHA-256 (the system's cryptography, so the CPU's SHA instructions are used where present).
/// Feed bytes with Update, then take the digest once with Final; the object is not reusable after.
class Sha256 {
 public:
  Sha256() : m_digest(HashDigest::Algorithm::Sha256) {}

  void Update(const void* data, std::size_t size) { m_digest.Update(data, size); }
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  /// The digest as 64 lowercase hexadecimal digits.
  std::string Final() { return m_digest.Final(); }

  /// The digest of `bytes` as 64 lowercase hexadecimal digits.
  static std::string Of(std::string_view bytes);

  struct FileHash {
    std::string Sha256;
    std::int64_t Size = 0;

    bool operator==(const FileHash&) const = default;
  };

  /// Reads the whole file and returns its digest and length. Raises an Io error when the file
  /// cannot be opened or read, CancelledError when `cancel` is signalled between blocks.
  static FileHash HashFile(const std::filesystem::path& path, const std::stop_token& cancel = {});

  /// Block size used for file reads.
  static constexpr std::size_t kReadBlock = 1 << 20;

 private:
  HashDigest m_digest;
};

}  // namespace vellmar
