// Puts a PEM certificate into the machine's trusted root store, or takes it out again, so a check can
// show that the Windows build trusts what Windows trusts. Meant for a throw-away Wine prefix.
//
//   vellmar_cert_store add|remove CERT.pem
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vellmar_cert_store add|remove CERT.pem\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<BYTE> der = DerOf(pem);
  if (der.empty()) return Fail("not a PEM certificate");
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (store == nullptr) return Fail("cannot open the machine's root store");
  PCCERT_CONTEXT certificate = nullptr;
  if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, &certificate)) {
    return Fail("cannot add the certificate");
  }
  if (std::string(argv[1]) == "remove" && !CertDeleteCertificateFromStore(certificate)) {
    return Fail("cannot remove the certificate");
  }
  if (std::string(argv[1]) != "remove") CertFreeCertificateContext(certificate);
  CertCloseStore(store, 0);
  return 0;
}
