#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vellmar::test {

/// A certificate authority made at run time, in memory, and a server certificate that it signed for
/// 127.0.0.1 and localhost (P-256 keys, valid from an hour ago for a week).
class TestCertificates {
 public:
  /// Makes the keys and certificates; throws std::runtime_error when OpenSSL fails.
  TestCertificates();

  /// The authority's certificate as PEM text, for clients to trust.
  const std::string& CaPem() const { return m_caPem; }
  X509* ServerCertificate() const { return m_serverCertificate.get(); }
  EVP_PKEY* ServerKey() const { return m_serverKey.get(); }

 private:
  struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };

  std::unique_ptr<EVP_PKEY, KeyFree> m_caKey;
  std::unique_ptr<X509, X509Free> m_caCertificate;
  std::unique_ptr<EVP_PKEY, KeyFree> m_serverKey;
  std::unique_ptr<X509, X509Free> m_serverCertificate;
  std::string m_caPem;
};

}  // namespace vellmar::test
