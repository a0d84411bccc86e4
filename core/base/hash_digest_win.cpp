/*
 * Implements HashDigest on Windows CNG. Each digest owns a hash object made from an algorithm
 * provider that the whole process shares. Update feeds that object, and Final finishes it and
 * formats the result through HexDigits. A failed CNG status becomes an InvalidOperation error that
 * shows the code.
 */
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/error.h"
#include "base/hash_digest.h"

namespace vellmar {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

[[noreturn]] void ThrowCrypto(const char* name, NTSTATUS status) {
  char code[16];
  // Eight hexadecimal digits after "0x" make ten characters, which fit the buffer with their
  // terminator.
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  throw Error(ErrorKind::InvalidOperation, std::string(name) + " indisponível (CNG " + code + ")");
}

// One provider per algorithm for the whole process: opening one is slow, and an open provider may be
// used by any number of threads to make hash objects.
BCRYPT_ALG_HANDLE Provider(HashDigest::Algorithm algorithm, const char* name) {
  // Members initialise in declaration order, so each handle is null before its open call fills it.
  // Keeping both statuses lets one algorithm work when the other could not be opened.
  struct Providers {
    BCRYPT_ALG_HANDLE sha1 = nullptr;
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    NTSTATUS sha1Status = BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
    NTSTATUS sha256Status = BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  };
  // A local static is initialised once even when several threads arrive together.
  static const Providers providers;
  bool sha1 = algorithm == HashDigest::Algorithm::Sha1;
  NTSTATUS status = sha1 ? providers.sha1Status : providers.sha256Status;
  if (!Succeeded(status)) ThrowCrypto(name, status);
  return sha1 ? providers.sha1 : providers.sha256;
}

}  // namespace

struct HashDigest::Context {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG length = 0;
  const char* name = "";
  ~Context() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

HashDigest::HashDigest(Algorithm algorithm) : m_context(std::make_unique<Context>()) {
  m_context->name = algorithm == Algorithm::Sha1 ? "SHA-1" : "SHA-256";
  // Must equal the algorithm's digest size, because BCryptFinishHash is given it as the output
  // length, and must not exceed the 32-byte buffer in Final.
  m_context->length = algorithm == Algorithm::Sha1 ? 20 : 32;
  BCRYPT_ALG_HANDLE provider = Provider(algorithm, m_context->name);
  // With no buffer passed for the hash object CNG allocates its own, which BCryptDestroyHash
  // releases. The null secret makes this a plain hash, not a keyed one.
  NTSTATUS status = BCryptCreateHash(provider, &m_context->hash, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status)) ThrowCrypto(m_context->name, status);
}

HashDigest::~HashDigest() = default;
HashDigest::HashDigest(HashDigest&&) noexcept = default;
HashDigest& HashDigest::operator=(HashDigest&&) noexcept = default;

void HashDigest::Update(const void* data, std::size_t size) {
  // CNG's parameter is not const, but the input is only read.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  // BCryptHashData counts in ULONG: larger buffers go in pieces.
  while (size > 0) {
    // With 64-bit sizes, 5,368,709,120 bytes go as 4,294,967,295 and then 1,073,741,825.
    auto piece = static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
    NTSTATUS status = BCryptHashData(m_context->hash, bytes, piece, 0);
    if (!Succeeded(status)) ThrowCrypto(m_context->name, status);
    bytes += piece;
    size -= piece;
  }
}

std::string HashDigest::Final() {
  unsigned char digest[32];
  NTSTATUS status = BCryptFinishHash(m_context->hash, digest, m_context->length, 0);
  if (!Succeeded(status)) ThrowCrypto(m_context->name, status);
  return HexDigits(digest, m_context->length);
}

}  // namespace vellmar
