#include "base/sha256.h"

#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "base/error.h"
#include "base/paths.h"

namespace vellmar {

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {

[[noreturn]] void ThrowCrypto() { throw Error(ErrorKind::InvalidOperation, "SHA-256 indisponível (OpenSSL)"); }

}  // namespace

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  m_context->ctx = EVP_MD_CTX_new();
  if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1) ThrowCrypto();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(m_context->ctx, data, size) != 1) ThrowCrypto();
}

std::string Sha256::Final() {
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

std::string Sha256::Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Final();
}

Sha256::FileHash Sha256::HashFile(const std::filesystem::path& path, const std::stop_token& cancel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(path));
  std::vector<char> block(kReadBlock);
  Sha256 hash;
  FileHash result;
  while (true) {
    if (cancel.stop_requested()) throw CancelledError();
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize got = in.gcount();
    if (got > 0) {
      hash.Update(block.data(), static_cast<std::size_t>(got));
      result.Size += got;
    }
    if (in.eof()) break;
    if (!in) throw Error(ErrorKind::Io, "falha ao ler " + PathToUtf8(path));
  }
  result.Sha256 = hash.Final();
  return result;
}

}  // namespace vellmar
