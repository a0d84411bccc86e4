/*
 * Turns a proxy decision into text: one line for the log with Portuguese wording, one for
 * debugging with the enumerator's own name.
 */
#include "net/proxy_choice.h"

namespace vellmar {

namespace {

const char* ProxySourceText(ProxySource source) {
  switch (source) {
    case ProxySource::None: return "nenhum configurado";
    case ProxySource::Environment: return "variáveis de ambiente";
    case ProxySource::SystemSettings: return "configuração do sistema";
    case ProxySource::AutoConfig: return "script PAC";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

const char* ProxySourceName(ProxySource source) {
  switch (source) {
    case ProxySource::None: return "None";
    case ProxySource::Environment: return "Environment";
    case ProxySource::SystemSettings: return "SystemSettings";
    case ProxySource::AutoConfig: return "AutoConfig";
  }
  return "";
}

}  // namespace

std::string ProxyChoice::LogLine() const {
  // A bypassed host still shows its source: an empty Proxy from SystemSettings gives "proxy:
  // direto (configuração do sistema)".
  return "proxy: " + (Direct() ? std::string("direto") : Proxy) + " (" + ProxySourceText(Source) + ")";
}

std::string ProxyChoice::ToString() const {
  return "ProxyChoice{Proxy=" + Proxy + ", Source=" + ProxySourceName(Source) + "}";
}

}  // namespace vellmar
