#include <windows.h>
#include <winhttp.h>

#include <future>
#include <thread>

#include "base/paths.h"
#include "platform/system_proxy.h"

namespace vellmar::platform {

namespace {

std::wstring WideOf(const std::string& text) { return PathFromUtf8(text).wstring(); }

/// The text of a string that WinHTTP allocated for the caller, which is freed here.
std::string TakeSystemText(LPWSTR text) {
  if (!text) return {};
  std::string result = PathToUtf8(std::filesystem::path(std::wstring(text)));
  GlobalFree(text);
  return result;
}

std::optional<std::string> LookUpAutomaticProxy(const SystemProxySettings& settings, const std::string& url,
                                                std::chrono::milliseconds limit) {
  HINTERNET session =
      WinHttpOpen(L"Vellmar-Launcher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  int ms = static_cast<int>(limit.count());
  WinHttpSetTimeouts(session, ms, ms, ms, ms);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  std::wstring script = WideOf(settings.AutoConfigUrl);
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  if (settings.AutoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  // A script behind the company's own log-in is fetched with the user's Windows credentials.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::wstring wideUrl = WideOf(url);
  BOOL found = WinHttpGetProxyForUrl(session, wideUrl.c_str(), &options, &info);
  WinHttpCloseHandle(session);
  if (!found) return std::nullopt;
  std::string proxy = TakeSystemText(info.lpszProxy);
  TakeSystemText(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::string("DIRECT");
  return proxy;
}

}  // namespace

std::optional<SystemProxySettings> CurrentUserProxySettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  SystemProxySettings settings;
  settings.AutoDetect = config.fAutoDetect != FALSE;
  settings.AutoConfigUrl = TakeSystemText(config.lpszAutoConfigUrl);
  settings.Proxy = TakeSystemText(config.lpszProxy);
  settings.Bypass = TakeSystemText(config.lpszProxyBypass);
  return settings;
}

std::optional<std::string> AutoConfiguredProxy(const SystemProxySettings& settings, const std::string& url,
                                               std::chrono::milliseconds limit) {
  if (!settings.AutoDetect && settings.AutoConfigUrl.empty()) return std::nullopt;
  // WinHTTP's time-outs bound the script's download but not the search of the network for it (DHCP,
  // DNS), which can take many seconds: the lookup runs on a thread of its own, which the caller
  // leaves behind when its answer is late.
  std::packaged_task<std::optional<std::string>()> lookup(
      [settings, url, limit] { return LookUpAutomaticProxy(settings, url, limit); });
  std::future<std::optional<std::string>> answer = lookup.get_future();
  std::thread(std::move(lookup)).detach();
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace vellmar::platform
