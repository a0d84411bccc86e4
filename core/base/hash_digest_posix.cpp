/*
 * Implements HashDigest on OpenSSL's EVP interface. Construction leaves a context ready for input,
 * Update may then run as often as needed, and Final ends the digest and hands the raw bytes to
 * HexDigits. Failures of OpenSSL surface as InvalidOperation errors.
 */
#include <openssl/evp.h>

#include "base/error.h"
#include "base/hash_digest.h"

namespace vellmar {

struct HashDigest::Context {
  EVP_MD_CTX* ctx = nullptr;
  const char* name = "";
  ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {

[[noreturn]] void ThrowCrypto(const char* name) {
  throw Error(ErrorKind::InvalidOperation, std::string(name) + " indisponível (OpenSSL)");
}

}  // namespace

HashDigest::HashDigest(Algorithm algorithm) : m_context(std::make_unique<Context>()) {
  m_context->name = algorithm == Algorithm::Sha1 ? "SHA-1" : "SHA-256";
  m_context->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == Algorithm::Sha1 ? EVP_sha1() : EVP_sha256();
  if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, md, nullptr) != 1) ThrowCrypto(m_context->name);
}

HashDigest::~HashDigest() = default;
// Moving hands over the Context pointer, so the source is left without one and may only be
// assigned to or destroyed.
HashDigest::HashDigest(HashDigest&&) noexcept = default;
HashDigest& HashDigest::operator=(HashDigest&&) noexcept = default;

void HashDigest::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(m_context->ctx, data, size) != 1) ThrowCrypto(m_context->name);
}

std::string HashDigest::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_context->ctx, digest, &length) != 1) ThrowCrypto(m_context->name);
  // OpenSSL set length to the digest's real size, 20 bytes for SHA-1 or 32 for SHA-256; the rest
  // of the buffer is unset.
  return HexDigits(digest, length);
}

}  // namespace vellmar
