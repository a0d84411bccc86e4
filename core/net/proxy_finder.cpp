#include "net/proxy_finder.h"

#include "base/text.h"

namespace vellmar {

namespace {

/// "scheme://host:port" of an absolute URL, as it stands: the part a configuration script's answer
/// is remembered for.
std::string_view OriginOf(std::string_view url) {
  std::size_t marker = url.find("://");
  if (marker == std::string_view::npos) return url;
  return url.substr(0, url.find_first_of("/?#", marker + 3));
}

class AutomaticMemo {
 public:
  static AutomaticMemo& Instance() {
    static AutomaticMemo memo;
    return memo;
  }

  std::optional<std::string> Answer(const platform::SystemProxySettings& settings, const std::string& url,
                                    std::chrono::milliseconds limit) {
    std::string key = ToLowerAscii(OriginOf(url));
    std::lock_guard lock(m_lock);
    if (m_failed) return std::nullopt;
    if (auto known = m_answers.find(key); known != m_answers.end()) return known->second;
    std::optional<std::string> answer = platform::AutoConfiguredProxy(settings, url, limit);
    if (!answer) {
      m_failed = true;
      return std::nullopt;
    }
    m_answers.emplace(key, *answer);
    return answer;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, std::string> m_answers;
  bool m_failed = false;
};

}  // namespace

std::optional<std::string> ProxyFinder::SharedAutomatic(const platform::SystemProxySettings& settings,
                                                        const std::string& url, std::chrono::milliseconds limit) {
  return AutomaticMemo::Instance().Answer(settings, url, limit);
}

ProxyFinder::ProxyFinder() : ProxyFinder(Sources{}) {}

ProxyFinder::ProxyFinder(Sources sources) : m_sources(std::move(sources)) {}

ProxyFinder::Found ProxyFinder::For(std::string_view scheme, std::string_view host, int port, const std::string& url) {
  std::string key = ToLowerAscii(scheme) + "://" + ToLowerAscii(host) + ":" + std::to_string(port);
  // Held across a lookup on purpose: the first requests of a run come together, and one lookup of
  // the automatic configuration is what they should all wait for, not one each.
  std::lock_guard lock(m_lock);
  if (auto known = m_known.find(key); known != m_known.end()) return Found{.Choice = known->second, .First = false};
  ProxyChoice choice = Decide(scheme, host, url);
  m_known.emplace(key, choice);
  return Found{.Choice = std::move(choice), .First = true};
}

ProxyChoice ProxyFinder::Decide(std::string_view scheme, std::string_view host, const std::string& url) {
  if (!m_environment) m_environment = ProxyRules::EnvironmentNamesProxy(m_sources.Variables);
  if (*m_environment) return ProxyRules::FromEnvironment(m_sources.Variables, scheme, host);
  if (!m_settings) m_settings = m_sources.Settings();
  if (!*m_settings) return ProxyChoice{};
  const platform::SystemProxySettings& settings = **m_settings;
  return ProxyRules::FromSystem(settings, Automatic(settings, url), scheme, host);
}

std::optional<std::string> ProxyFinder::Automatic(const platform::SystemProxySettings& settings,
                                                  const std::string& url) {
  if (m_automaticFailed || (!settings.AutoDetect && Trim(settings.AutoConfigUrl).empty())) return std::nullopt;
  std::optional<std::string> answer = m_sources.Automatic(settings, url, kAutomaticLimit);
  // A search on the network that found nothing, or a script that cannot be fetched, would cost
  // its wait again for every host.
  if (!answer) m_automaticFailed = true;
  return answer;
}

}  // namespace vellmar
