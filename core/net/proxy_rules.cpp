/*
 * Picks a request's proxy from text settings. FromEnvironment and FromSystem are the two ways in:
 * the first reads the variables and lets no_proxy veto the result, the second prefers the
 * automatic answer over the fixed proxy and its bypass list. ForScheme then cuts one proxy out of
 * a system or script list, while an environment value is taken whole. Nothing is kept between
 * calls, and an empty Proxy means a direct connection.
 */
#include "net/proxy_rules.h"

#include <vector>

#include "base/text.h"

namespace vellmar {

namespace {

// The tokens are views into `text`, so they must not outlive it.
std::vector<std::string_view> ListEntries(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // With "a;" the last pass starts at text.size() and finds an empty token, which is dropped; the
  // step past the end then stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = Trim(text.substr(start, end - start));
    if (!token.empty()) tokens.push_back(token);
    start = end + 1;
  }
  return tokens;
}

bool HostEndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && EqualsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// `pattern` with "*" for any run of characters, letter case ignored. The classic two-pointer walk:
/// on a mismatch, the last "*" takes one more character.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && LowerChar(pattern[p]) == LowerChar(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // "*.b" against "a.b.b" uses up the pattern at the first ".b"; going back to just after the
      // star lets the second one match.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here, so whatever is left of the pattern beyond stars means no match.
  return p == pattern.size();
}

std::string_view WithoutScheme(std::string_view entry) {
  std::size_t marker = entry.find("://");
  return marker == std::string_view::npos ? entry : entry.substr(marker + 3);
}

// A variable that is set but blank counts as not set, so the next name gets its turn.
std::optional<std::string> FirstSet(const ProxyRules::Variables& variables, std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    std::optional<std::string> value = variables(name);
    if (value && !Trim(*value).empty()) return std::string(Trim(*value));
  }
  return std::nullopt;
}

}  // namespace

std::string ProxyRules::ForScheme(std::string_view list, std::string_view scheme) {
  std::vector<std::string_view> entries = ListEntries(list, "; \t\r\n");
  // One "=" anywhere makes the whole list per scheme: in "a:80;https=b:81" the bare entry is
  // skipped and http goes direct.
  bool perScheme = list.find('=') != std::string_view::npos;
  for (std::string_view entry : entries) {
    if (perScheme) {
      std::size_t equals = entry.find('=');
      if (equals != std::string_view::npos && EqualsIgnoreCase(Trim(entry.substr(0, equals)), scheme)) {
        return std::string(Trim(entry.substr(equals + 1)));
      }
      continue;
    }
    // A configuration script's own words may come through as they stand: "PROXY a:80; DIRECT".
    if (EqualsIgnoreCase(entry, "PROXY") || EqualsIgnoreCase(entry, "HTTP")) continue;
    // Ends the search even when proxies follow: "DIRECT; PROXY a:80" is a direct connection.
    if (EqualsIgnoreCase(entry, "DIRECT")) return {};
    return std::string(entry);
  }
  return {};
}

bool ProxyRules::Bypassed(std::string_view bypass, std::string_view host) {
  for (std::string_view entry : ListEntries(bypass, ";, \t\r\n")) {
    if (EqualsIgnoreCase(entry, "<local>")) {
      // The colon keeps an IPv6 address, which may have no dot, from passing as a local name.
      if (host.find_first_of(".:") == std::string_view::npos) return true;
      continue;
    }
    if (GlobMatches(WithoutScheme(entry), host)) return true;
  }
  return false;
}

bool ProxyRules::NoProxyNames(std::string_view list, std::string_view host) {
  for (std::string_view entry : ListEntries(list, ", \t")) {
    if (entry == "*") return true;
    if (entry.front() == '.') entry.remove_prefix(1);
    // An entry of "." is empty by now and would otherwise match every host written with a final
    // dot.
    if (entry.empty()) continue;
    if (EqualsIgnoreCase(host, entry)) return true;
    // The dot before the tail makes "example.com" cover "cdn.example.com" but not
    // "notexample.com"; the strict size test keeps the index from wrapping below zero.
    if (host.size() > entry.size() && HostEndsWith(host, entry) && host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

bool ProxyRules::EnvironmentNamesProxy(const Variables& variables) {
  // HTTP_PROXY in upper case is left out, as in FromEnvironment, so on its own it leaves the
  // decision to the system settings.
  return FirstSet(variables, {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}).has_value();
}

ProxyChoice ProxyRules::FromEnvironment(const Variables& variables, std::string_view scheme, std::string_view host) {
  std::string lower = ToLowerAscii(scheme);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  // libcurl reads HTTP_PROXY in lower case only: in a CGI program the upper-case name is a request header.
  std::optional<std::string> proxy =
      lower == "http" ? FirstSet(variables, {"http_proxy", "all_proxy", "ALL_PROXY"})
                      : FirstSet(variables, {lower + "_proxy", upper + "_PROXY", "all_proxy", "ALL_PROXY"});
  // Direct, yet still the environment's decision: with only HTTPS_PROXY set, an http request ends
  // here.
  if (!proxy) return ProxyChoice{.Proxy = {}, .Source = ProxySource::Environment};
  std::optional<std::string> noProxy = FirstSet(variables, {"no_proxy", "NO_PROXY"});
  if (noProxy && NoProxyNames(*noProxy, host)) return ProxyChoice{.Proxy = {}, .Source = ProxySource::Environment};
  return ProxyChoice{.Proxy = *proxy, .Source = ProxySource::Environment};
}

ProxyChoice ProxyRules::FromSystem(const platform::SystemProxySettings& settings,
                                   const std::optional<std::string>& automatic, std::string_view scheme,
                                   std::string_view host) {
  // An automatic answer is final: an empty one means direct, and the bypass list is not consulted.
  if (automatic) return ProxyChoice{.Proxy = ForScheme(*automatic, scheme), .Source = ProxySource::AutoConfig};
  if (Trim(settings.Proxy).empty()) return ProxyChoice{};
  if (Bypassed(settings.Bypass, host)) return ProxyChoice{.Proxy = {}, .Source = ProxySource::SystemSettings};
  return ProxyChoice{.Proxy = ForScheme(settings.Proxy, scheme), .Source = ProxySource::SystemSettings};
}

}  // namespace vellmar
