#include "base/sha1.h"

#include <openssl/evp.h>

#include "base/error.h"

namespace vellmar {

struct Sha1::Context {
  EVP_MD_CTX* ctx = nullptr;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {

[[noreturn]] void ThrowCrypto() { throw Error(ErrorKind::InvalidOperation, "SHA-1 indisponível (OpenSSL)"); }

}  // namespace

Sha1::Sha1() : m_context(std::make_unique<Context>()) {
  m_context->ctx = EVP_MD_CTX_new();
  if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha1(), nullptr) != 1) ThrowCrypto();
}

Sha1::~Sha1() = default;
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;

void Sha1::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(m_context->ctx, data, size) != 1) ThrowCrypto();
}

std::string Sha1::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_context->ctx, digest, &length) != 1) ThrowCrypto();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return text;
}

std::string Sha1::Of(std::string_view bytes) {
  Sha1 hash;
  hash.Update(bytes);
  return hash.Final();
}

}  // namespace vellmar
