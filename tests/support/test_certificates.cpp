/*
 * Builds a small certificate chain with OpenSSL, held in memory. The TestCertificates constructor
 * makes a key and a self-signed authority, then a second key and a server certificate signed by
 * the first, and keeps the authority's PEM text for clients. NewCertificate fills in names, dates
 * and extensions before it signs, since a signature covers all of them. Check turns a failed step
 * into an exception.
 */
#include "support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vellmar::test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // Position -1 appends. X509_add_ext stores a copy, so the extension made here is still ours to
  // free.
  Check(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "certificate extension");
  X509_EXTENSION_free(extension);
}

void SetRandomSerial(X509* certificate) {
  BIGNUM* serial = BN_new();
  // With at most 63 bits the number is never negative and fits in 8 bytes.
  Check(serial != nullptr && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial number");
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
  BN_free(serial);
}

/// A certificate for `key` named `commonName`; self-signed when `issuer` is null.
// True when both halves of the certificate's ECDSA signature take the curve's full 32 bytes. Wine's
// chain check misreads shorter ones (about one signature in 128), which would fail a test at random.
bool HasFullLengthSignature(const X509* certificate) {
  const ASN1_BIT_STRING* signature = nullptr;
  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(&signature, &algorithm, certificate);
  // d2i_ECDSA_SIG moves the pointer it is given, so it gets a local one and the certificate's own
  // stays put.
  const unsigned char* der = signature->data;
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, signature->length);
  if (parsed == nullptr) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed, &r, &s);
  // BN_num_bytes leaves out leading zero bytes: an r below 2^248 counts as 31. That happens to
  // each half about once in 256 signatures.
  bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

// The caller owns the result. `issuer` and `issuerKey` belong together: the first supplies the
// issuer name and key identifier, the second signs.
X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
  X509* certificate = X509_new();
  Check(certificate != nullptr, "certificate allocation");
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(certificate, 2);
  SetRandomSerial(certificate);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vellmar tests"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The subject must be complete by now, because a self-signed certificate copies it as its
  // issuer.
  X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr, 0);
  // "hash" is computed from the public key, which is therefore set earlier. The authority
  // identifier comes second: when self-signed, it reads the subject identifier just added.
  AddExtension(certificate, context, NID_subject_key_identifier, "hash");
  AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(certificate, context, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // ECDSA signatures are randomised: signing again gives another one.
  for (int attempt = 0; attempt == 0 || !HasFullLengthSignature(certificate); ++attempt) {
    // About one signature in 128 is short, so a hundred in a row means something is broken, not
    // bad luck.
    Check(attempt < 100, "a full-length signature");
    Check(X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  }
  return certificate;
}

std::string PemOf(X509* certificate) {
  BIO* memory = BIO_new(BIO_s_mem());
  Check(memory != nullptr && PEM_write_bio_X509(memory, certificate) == 1, "PEM encoding");
  char* data = nullptr;
  long length = BIO_get_mem_data(memory, &data);
  // `data` points into the BIO's own buffer and has no terminating zero, so it is copied by length
  // before BIO_free.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return pem;
}

}  // namespace

TestCertificates::TestCertificates() {
  m_caKey.reset(NewKey());
  m_caCertificate.reset(NewCertificate(m_caKey.get(), "Vellmar test authority", nullptr, nullptr));
  m_serverKey.reset(NewKey());
  m_serverCertificate.reset(NewCertificate(m_serverKey.get(), "127.0.0.1", m_caCertificate.get(), m_caKey.get()));
  m_caPem = PemOf(m_caCertificate.get());
}

}  // namespace vellmar::test
