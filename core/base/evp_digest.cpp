/*
 * Wraps an OpenSSL digest context so that bytes fed in pieces come out as one hexadecimal text.
 * The constructor allocates and initialises the context, Update feeds it and Final closes it. A
 * call that OpenSSL rejects becomes an InvalidOperation error naming the algorithm, for which
 * Context keeps the name beside the handle.
 */
#include "base/evp_digest.h"

#include <openssl/evp.h>

#include "base/error.h"

namespace vellmar {

struct EvpDigest::Context {
  EVP_MD_CTX* ctx = nullptr;
  const char* name = "";
  // EVP_MD_CTX_free accepts null, so a Context whose allocation failed can still be destroyed when
  // the constructor throws.
  ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {

[[noreturn]] void ThrowCrypto(const char* name) {
  throw Error(ErrorKind::InvalidOperation, std::string(name) + " indisponível (OpenSSL)");
}

}  // namespace

EvpDigest::EvpDigest(Algorithm algorithm) : m_context(std::make_unique<Context>()) {
  m_context->name = algorithm == Algorithm::Sha1 ? "SHA-1" : "SHA-256";
  m_context->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == Algorithm::Sha1 ? EVP_sha1() : EVP_sha256();
  if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, md, nullptr) != 1) ThrowCrypto(m_context->name);
}

EvpDigest::~EvpDigest() = default;
EvpDigest::EvpDigest(EvpDigest&&) noexcept = default;
EvpDigest& EvpDigest::operator=(EvpDigest&&) noexcept = default;

void EvpDigest::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(m_context->ctx, data, size) != 1) ThrowCrypto(m_context->name);
}

std::string EvpDigest::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_context->ctx, digest, &length) != 1) ThrowCrypto(m_context->name);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3f gives '3', then 'f'.
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return text;
}

}  // namespace vellmar
