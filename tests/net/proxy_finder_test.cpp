/*
 * Feeds a proxy finder from a fake system and checks both its choices and how often it asks for
 * them. The environment is consulted first, then the system settings with their script, then the
 * fixed proxy in those settings. Answers are remembered per scheme, host and port, and a script
 * that failed is left alone afterwards. The fake records each question to the script and each
 * reading of the settings, which is how the tests tell a remembered answer from a new one.
 */
#include "net/proxy_finder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vellmar {
namespace {

/// Settings that a test gives the finder, with a record of what the finder asked.
struct FakeProxySystem {
  std::map<std::string, std::string> Variables;
  // Empty stands for a system that gives no settings at all, which differs from settings with
  // nothing filled in.
  std::optional<platform::SystemProxySettings> Settings;
  /// The script's answer per address; an address without one fails.
  std::map<std::string, std::string> Answers;
  std::vector<std::string> Asked;
  int SettingsRead = 0;

  // The functions returned hold a pointer to this object, so it must outlive the finder and stay
  // where it is. They read the fields when called, not when created.
  ProxyFinder::Sources Sources() {
    return ProxyFinder::Sources{
        .Variables = [this](const std::string& name) -> std::optional<std::string> {
          auto found = Variables.find(name);
          return found == Variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        .Settings =
            [this] {
              ++SettingsRead;
              return Settings;
            },
        .Automatic = [this](const platform::SystemProxySettings&, const std::string& url,
                            std::chrono::milliseconds limit) -> std::optional<std::string> {
          EXPECT_EQ(limit, ProxyFinder::kAutomaticLimit);
          // Recorded before the lookup, so that a question the script fails to answer is counted
          // too.
          Asked.push_back(url);
          auto found = Answers.find(url);
          return found == Answers.end() ? std::nullopt : std::optional<std::string>(found->second);
        }};
  }
};

TEST(ProxyFinder, AsksTheScriptOncePerSchemeAndHost) {
  FakeProxySystem system;
  system.Settings = platform::SystemProxySettings{.AutoDetect = true, .AutoConfigUrl = {}, .Proxy = {}, .Bypass = {}};
  system.Answers = {{"https://a.com/x", "p:1"}, {"https://b.com/x", "DIRECT"}, {"http://a.com/x", "p:2"}};
  ProxyFinder finder(system.Sources());

  ProxyFinder::Found first = finder.For("https", "a.com", 443, "https://a.com/x");
  EXPECT_TRUE(first.First);
  EXPECT_EQ(first.Choice, (ProxyChoice{"p:1", ProxySource::AutoConfig}));
  ProxyFinder::Found again = finder.For("https", "A.com", 443, "https://a.com/other");
  EXPECT_FALSE(again.First);
  EXPECT_EQ(again.Choice, first.Choice);
  // "DIRECT" becomes an empty proxy, but the source stays the script, since it did answer.
  EXPECT_EQ(finder.For("https", "b.com", 443, "https://b.com/x").Choice, (ProxyChoice{"", ProxySource::AutoConfig}));
  EXPECT_EQ(finder.For("http", "a.com", 80, "http://a.com/x").Choice, (ProxyChoice{"p:2", ProxySource::AutoConfig}));
  // Another port is another server, which a script may send elsewhere.
  EXPECT_TRUE(finder.For("https", "a.com", 8443, "https://a.com:8443/x").First);
  EXPECT_EQ(system.Asked,
            (std::vector<std::string>{"https://a.com/x", "https://b.com/x", "http://a.com/x", "https://a.com:8443/x"}));
  EXPECT_EQ(system.SettingsRead, 1);
}

TEST(ProxyFinder, AFailedScriptIsNotAskedAgainAndTheFixedProxyDecides) {
  FakeProxySystem system;
  system.Settings = platform::SystemProxySettings{
      .AutoDetect = true, .AutoConfigUrl = "http://wpad/wpad.dat", .Proxy = "fixed:8080", .Bypass = "<local>"};
  ProxyFinder finder(system.Sources());

  // Answers is empty, so the script fails on this first question and the fixed proxy takes over.
  EXPECT_EQ(finder.For("https", "a.com", 443, "https://a.com/x").Choice,
            (ProxyChoice{"fixed:8080", ProxySource::SystemSettings}));
  EXPECT_EQ(finder.For("https", "b.com", 443, "https://b.com/x").Choice,
            (ProxyChoice{"fixed:8080", ProxySource::SystemSettings}));
  // "nas" has no dot and so matches <local>: the fixed proxy's bypass list applies once the script
  // is out of the picture.
  EXPECT_EQ(finder.For("https", "nas", 443, "https://nas/x").Choice, (ProxyChoice{"", ProxySource::SystemSettings}));
  // Neither b.com nor nas was put to the script, although both are new hosts: the failure counts
  // for the whole finder.
  EXPECT_EQ(system.Asked, (std::vector<std::string>{"https://a.com/x"}));
}

TEST(ProxyFinder, TheEnvironmentOutranksTheSystemSettings) {
  FakeProxySystem system;
  system.Variables = {{"https_proxy", "env:3128"}};
  system.Settings =
      platform::SystemProxySettings{.AutoDetect = true, .AutoConfigUrl = {}, .Proxy = "sys:1", .Bypass = {}};
  ProxyFinder finder(system.Sources());

  EXPECT_EQ(finder.For("https", "a.com", 443, "https://a.com/x").Choice,
            (ProxyChoice{"env:3128", ProxySource::Environment}));
  // Environment proxies for other schemes only: still the environment's word (direct), never the system's.
  EXPECT_EQ(finder.For("http", "a.com", 80, "http://a.com/x").Choice, (ProxyChoice{"", ProxySource::Environment}));
  // Not even read: once the environment names a proxy, reading the settings or running a script
  // would be wasted time.
  EXPECT_EQ(system.SettingsRead, 0);
  EXPECT_TRUE(system.Asked.empty());
}

TEST(ProxyFinder, NoSettingsMeansDirect) {
  FakeProxySystem system;
  ProxyFinder finder(system.Sources());
  EXPECT_EQ(finder.For("https", "a.com", 443, "https://a.com/x").Choice, (ProxyChoice{"", ProxySource::None}));
  system.Settings = platform::SystemProxySettings{};
  // A second finder is needed to see the changed settings, since a finder reads them once and
  // keeps them.
  ProxyFinder empty(system.Sources());
  EXPECT_EQ(empty.For("https", "a.com", 443, "https://a.com/x").Choice, (ProxyChoice{"", ProxySource::None}));
  EXPECT_TRUE(system.Asked.empty());
}

}  // namespace
}  // namespace vellmar
