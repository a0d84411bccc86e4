// Puts a PEM certificate into the machine's trusted root store, or takes it out again, so a check can
// show that the Windows build trusts what Windows trusts. Meant for a throw-away Wine prefix.
//
//   vellmar_cert_store add|remove CERT.pem
//
// Exits 0 only when the machine's root store, opened afresh as a chain check opens it, holds the
// certificate after "add" and no longer holds it after "remove".
#include <windows.h>
// windows.h first: wincrypt.h relies on its types.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> DerOf(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return {};
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) return {};
  der.resize(size);
  return der;
}

int Fail(const char* what) {
  std::fprintf(stderr, "cert_store: %s (error %lu)\n", what, GetLastError());
  return 1;
}

// The machine's roots are kept in its registry store. Wine's system store over it is a collection
// whose deletions do not reach the registry (the certificate stayed trusted), so changes go to the
// registry store itself.
HCERTSTORE OpenRegistryRoots() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
}

// What a chain check sees: the system store, opened afresh and read only.
bool TrustedRootsHold(PCCERT_CONTEXT certificate) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG, L"ROOT");
  if (store == nullptr) return false;
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
  if (found != nullptr) CertFreeCertificateContext(found);
  CertCloseStore(store, 0);
  return found != nullptr;
}

bool Add(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  return CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
}

bool Remove(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  // CertDeleteCertificateFromStore frees the context it is given, found or not.
  while (PCCERT_CONTEXT found =
             CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr)) {
    if (!CertDeleteCertificateFromStore(found)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc == 3 ? argv[1] : "";
  if (action != "add" && action != "remove") {
    std::fprintf(stderr, "usage: vellmar_cert_store add|remove CERT.pem\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<BYTE> der = DerOf(pem);
  if (der.empty()) return Fail("not a PEM certificate");
  PCCERT_CONTEXT certificate =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) return Fail("not a certificate");
  HCERTSTORE store = OpenRegistryRoots();
  if (store == nullptr) return Fail("cannot open the machine's root store");
  const bool adding = action == "add";
  const bool changed = adding ? Add(store, certificate) : Remove(store, certificate);
  CertCloseStore(store, 0);
  if (!changed) return Fail(adding ? "cannot add the certificate" : "cannot remove the certificate");
  const bool held = TrustedRootsHold(certificate);
  CertFreeCertificateContext(certificate);
  if (held != adding) {
    return Fail(adding ? "the certificate is missing from the machine's root store after adding it"
                       : "the certificate is still in the machine's root store after removing it");
  }
  return 0;
}
