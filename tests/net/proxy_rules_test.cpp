/*
 * Checks the rules that turn proxy settings into a choice, using tables of text input and expected
 * result, without network or system access. One group reads the proxy list and the bypass list as
 * the system writes them, another the environment variables with libcurl's conventions. FromSystem
 * joins the first group together: a script's answer comes first, then the bypass list, then the
 * fixed list for the scheme. An empty proxy means a direct connection throughout, and the source
 * beside it tells who decided that. The log line built from such a choice is checked last.
 */
#include "net/proxy_rules.h"

#include <gtest/gtest.h>

#include <map>

namespace vellmar {
namespace {

TEST(ProxyRules, ForSchemeReadsEveryFormOfList) {
  // A bare entry serves both schemes, while "scheme=" entries serve their own. The first usable
  // entry decides, so "a:80;b:80" gives a:80 and "direct;a:80" gives a direct connection. Entries
  // are separated by semicolons or spaces, the keywords and scheme names ignore case, and a
  // leading "PROXY" is dropped.
  const struct {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"10.0.0.1:8080", "https", "10.0.0.1:8080"},
      {"10.0.0.1:8080", "http", "10.0.0.1:8080"},
      {"http://proxy.lan:3128", "https", "http://proxy.lan:3128"},
      {"http=a:80;https=b:443", "https", "b:443"},
      {"http=a:80;https=b:443", "http", "a:80"},
      {"HTTPS=b:443 ftp=c:21", "https", "b:443"},
      // Per scheme, a scheme without an entry goes direct rather than to another scheme's proxy.
      {"http=a:80;socks=s:1080", "https", ""},
      {"a:80;b:80", "https", "a:80"},
      {"a:80; b:80; DIRECT", "http", "a:80"},
      {"DIRECT", "https", ""},
      {"direct;a:80", "https", ""},
      {"PROXY a:80; DIRECT", "https", "a:80"},
      {"", "https", ""},
      {" ; ", "https", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " for " + c.scheme);
    EXPECT_EQ(ProxyRules::ForScheme(c.list, c.scheme), c.proxy);
  }
}

TEST(ProxyRules, BypassListMatchesLocalNamesAndWildcards) {
  const struct {
    const char* bypass;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "store.vellmar.com", false},
      {"<local>", "10.0.0.5", false},
      {"<local>", "::1", false},
      {"*.vellmar.com", "cdn.vellmar.com", true},
      {"*.vellmar.com", "vellmar.com", false},
      {"*.VELLMAR.com", "Cdn.Vellmar.COM", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"*vellmar*", "a.vellmar.b", true},
      {"store.*.com", "store.x.y.com", true},
      {"store.*.com", "store.com", false},
      {"a.com;b.com, c.com  d.com", "c.com", true},
      {"a.com;b.com, c.com  d.com", "d.com", true},
      {"a.com;b.com", "e.com", false},
      {"http://cdn.vellmar.com", "cdn.vellmar.com", true},
      {"*", "anything.at.all", true},
      {"", "intranet", false},
      {"localhost;127.0.0.1", "127.0.0.1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bypass) + " with " + c.host);
    EXPECT_EQ(ProxyRules::Bypassed(c.bypass, c.host), c.bypassed);
  }
}

ProxyRules::Variables ProxyVariablesOf(std::map<std::string, std::string> values) {
  // The map moves into the function, which therefore stays valid after this helper returns. A
  // missing name gives nullopt, unlike a variable that is set but blank.
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ProxyRules, EnvironmentIsReadAsLibcurlReadsIt) {
  const struct {
    std::map<std::string, std::string> variables;
    const char* scheme;
    const char* host;
    // Whether the environment names a proxy for some scheme, not necessarily the one asked for:
    // with https_proxy alone it is true for http as well, and http then goes direct. A no_proxy by
    // itself or a blank value names none.
    bool namesProxy;
    // For no_proxy, a domain covers its subdomains with or without a leading dot, but the match
    // has to begin at a label: "vellmar.com" exempts store.vellmar.com, "llmar.com" does not.
    const char* proxy;
  } cases[] = {
      {{}, "https", "store.vellmar.com", false, ""},
      {{{"no_proxy", "*"}}, "https", "store.vellmar.com", false, ""},
      {{{"https_proxy", "http://p:3128"}}, "https", "store.vellmar.com", true, "http://p:3128"},
      {{{"HTTPS_PROXY", "p:3128"}}, "https", "store.vellmar.com", true, "p:3128"},
      {{{"https_proxy", "p:3128"}}, "http", "store.vellmar.com", true, ""},
      {{{"http_proxy", "p:80"}}, "http", "store.vellmar.com", true, "p:80"},
      // The upper-case name is a request header in CGI programs: libcurl never reads it for http.
      {{{"HTTP_PROXY", "evil:80"}, {"all_proxy", "p:1"}}, "http", "store.vellmar.com", true, "p:1"},
      {{{"ALL_PROXY", "p:1"}}, "https", "store.vellmar.com", true, "p:1"},
      {{{"https_proxy", "  "}}, "https", "store.vellmar.com", false, ""},
      {{{"https_proxy", "p:1"}, {"no_proxy", "vellmar.com"}}, "https", "store.vellmar.com", true, ""},
      {{{"https_proxy", "p:1"}, {"no_proxy", ".vellmar.com"}}, "https", "store.vellmar.com", true, ""},
      {{{"https_proxy", "p:1"}, {"NO_PROXY", "other.com, STORE.vellmar.com"}}, "https", "store.vellmar.com", true, ""},
      {{{"https_proxy", "p:1"}, {"no_proxy", "llmar.com"}}, "https", "store.vellmar.com", true, "p:1"},
      {{{"https_proxy", "p:1"}, {"no_proxy", "*"}}, "https", "store.vellmar.com", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host + " with " + std::to_string(c.variables.size()) + " variables");
    ProxyRules::Variables variables = ProxyVariablesOf(c.variables);
    EXPECT_EQ(ProxyRules::EnvironmentNamesProxy(variables), c.namesProxy);
    // The source is the environment even where no proxy is named, so this result alone cannot tell
    // "direct by choice" from "nothing set". EnvironmentNamesProxy has to be asked for that.
    EXPECT_EQ(ProxyRules::FromEnvironment(variables, c.scheme, c.host),
              (ProxyChoice{.Proxy = c.proxy, .Source = ProxySource::Environment}));
  }
}

TEST(ProxyRules, SystemSettingsFallBackFromTheScriptToTheFixedProxy) {
  const platform::SystemProxySettings fixed{
      .AutoDetect = false, .AutoConfigUrl = {}, .Proxy = "http=a:80;https=b:443", .Bypass = "<local>;*.lan"};
  const struct {
    platform::SystemProxySettings settings;
    // nullopt means the script gave no answer and the fixed settings decide. "DIRECT" is an
    // answer, so it beats the fixed proxy b:443 and yields an empty proxy from AutoConfig.
    std::optional<std::string> automatic;
    const char* scheme;
    const char* host;
    // With the fixed settings, "nas" matches <local> and "store.lan" matches *.lan, so both go
    // direct with SystemSettings as source. Default settings without a script's answer give None
    // instead.
    ProxyChoice choice;
  } cases[] = {
      {fixed, std::nullopt, "https", "store.vellmar.com", {"b:443", ProxySource::SystemSettings}},
      {fixed, std::nullopt, "http", "store.vellmar.com", {"a:80", ProxySource::SystemSettings}},
      {fixed, std::nullopt, "https", "nas", {"", ProxySource::SystemSettings}},
      {fixed, std::nullopt, "https", "store.lan", {"", ProxySource::SystemSettings}},
      {fixed, std::string("pac:8080;DIRECT"), "https", "store.vellmar.com", {"pac:8080", ProxySource::AutoConfig}},
      // The script's answer counts, also where the fixed list would bypass.
      {fixed, std::string("pac:8080"), "https", "nas", {"pac:8080", ProxySource::AutoConfig}},
      {fixed, std::string("DIRECT"), "https", "store.vellmar.com", {"", ProxySource::AutoConfig}},
      {{}, std::nullopt, "https", "store.vellmar.com", {"", ProxySource::None}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host + " script " + c.automatic.value_or("(none)"));
    EXPECT_EQ(ProxyRules::FromSystem(c.settings, c.automatic, c.scheme, c.host), c.choice);
  }
}

// An empty proxy is printed as "direto", and the text in brackets then shows whether nothing was
// configured or the script chose it.
TEST(ProxyChoice, LogLineNamesTheProxyAndWhereItCameFrom) {
  EXPECT_EQ((ProxyChoice{"10.0.0.1:8080", ProxySource::SystemSettings}).LogLine(),
            "proxy: 10.0.0.1:8080 (configuração do sistema)");
  EXPECT_EQ((ProxyChoice{"", ProxySource::None}).LogLine(), "proxy: direto (nenhum configurado)");
  EXPECT_EQ((ProxyChoice{"p:1", ProxySource::Environment}).LogLine(), "proxy: p:1 (variáveis de ambiente)");
  EXPECT_EQ((ProxyChoice{"", ProxySource::AutoConfig}).LogLine(), "proxy: direto (script PAC)");
}

}  // namespace
}  // namespace vellmar
