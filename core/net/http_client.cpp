#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/text.h"
#include "net/happy_eyeballs.h"
#include "net/http_status_exception.h"
#include "platform/system_info.h"

namespace vellmar {

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> HttpResponse::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : Headers) {
    if (key != name) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      std::string_view part = Trim(rest.substr(0, comma));
      if (!part.empty()) values.emplace_back(part);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return values;
}

namespace {

constexpr long kBufferSize = 65536;
constexpr long kStallBytesPerSecond = 1024 / 60 + 1;  // less than 1 KiB in 60 s ends a transfer
constexpr long kStallSeconds = 60;
constexpr std::int32_t kProxyAuthenticationStatus = 407;

constexpr bool IsRedirectStatus(std::int32_t status) { return status >= 300 && status <= 399; }

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

/// libcurl 8.0 and later accept a socket that the open-socket callback already connected; 7.x
/// calls connect() on it again and fails with "already connected", unless it is our build of it,
/// which carries the fix (scripts/patches/curl-connected-sockets.patch).
bool CurlTakesConnectedSockets() {
#if defined(VELLMAR_CURL_TAKES_CONNECTED_SOCKETS)
  return true;
#else
  return curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000;
#endif
}

/// Bounds the requests in flight per server; a request holds its slot for its whole transfer.
class ServerSlots {
 public:
  explicit ServerSlots(std::int32_t limit) : m_limit(limit) {}

  void Acquire(const std::string& server, const std::stop_token& cancel) {
    std::unique_lock lock(m_lock);
    if (!WaitUnlessStopped(lock, m_free, cancel, [&] { return m_inUse[server] < m_limit; })) throw CancelledError();
    ++m_inUse[server];
  }

  void Release(const std::string& server) {
    {
      std::lock_guard lock(m_lock);
      --m_inUse[server];
    }
    m_free.notify_all();
  }

 private:
  std::int32_t m_limit;
  std::mutex m_lock;
  std::condition_variable m_free;
  std::map<std::string, std::int32_t> m_inUse;
};

/// Per-transfer state shared with libcurl's callbacks.
struct Transfer {
  CURL* Easy = nullptr;
  bool Https = false;
  HttpResponseSink* Sink = nullptr;
  const std::stop_token* Cancel = nullptr;
  ByteRateLimiter* Limiter = nullptr;
  std::string Host;
  int Port = 0;
  HttpResponse Response;
  bool ResponseDelivered = false;
  bool StoppedBySink = false;
  std::exception_ptr SinkError;
  std::string ConnectError;
  /// The request goes through a proxy: the connections libcurl opens are the proxy's.
  bool Proxied = false;
  /// Why a redirect was refused; the transfer then ends before it is followed.
  std::string RefusedRedirect;
  platform::SocketHandle Connected = platform::kInvalidSocket;

  bool Deliver() {
    if (ResponseDelivered) return true;
    ResponseDelivered = true;
    return Sink->OnResponse(Response);
  }
};

/// `location` resolved against the address of the answer that sent it.
std::string RedirectTarget(CURL* easy, std::string_view location) {
  char* current = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
  CURLU* handle = curl_url();
  std::string target(location);
  if (current && curl_url_set(handle, CURLUPART_URL, current, 0) == CURLUE_OK &&
      curl_url_set(handle, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) target = text;
    curl_free(text);
  }
  curl_url_cleanup(handle);
  return target;
}

/// A request that started over https must not go on in the clear: the documents it fetches would
/// arrive unprotected. Checked at the Location header, before libcurl follows it.
bool RefuseDowngrade(Transfer& transfer, std::string_view location) {
  if (!transfer.Https || !IsRedirectStatus(transfer.Response.Status)) return false;
  std::string target = RedirectTarget(transfer.Easy, location);
  if (!EqualsIgnoreCase(target.substr(0, std::min<std::size_t>(target.size(), 5)), "http:")) return false;
  char* current = nullptr;
  curl_easy_getinfo(transfer.Easy, CURLINFO_EFFECTIVE_URL, &current);
  transfer.RefusedRedirect =
      "redirecionamento de https para http recusado: " + std::string(current ? current : "") + " -> " + target;
  return true;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim or redirect response came before; start over.
    transfer->Response = HttpResponse{};
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      transfer->Response.Status = ParseInt32(line.substr(space + 1, 3)).value_or(0);
    }
    return size * count;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = ToLowerAscii(Trim(line.substr(0, colon)));
    std::string_view value = Trim(line.substr(colon + 1));
    if (name == "location" && RefuseDowngrade(*transfer, value)) return 0;
    transfer->Response.Headers.emplace_back(std::move(name), std::string(value));
  }
  return size * count;
}

std::size_t OnBodyPiece(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    if (transfer->Limiter) transfer->Limiter->Take(static_cast<std::int64_t>(size * count), *transfer->Cancel);
    if (!transfer->Deliver() || !transfer->Sink->OnBody(std::string_view(data, size * count))) {
      transfer->StoppedBySink = true;
      return 0;
    }
  } catch (...) {
    transfer->SinkError = std::current_exception();
    return 0;
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->Cancel->stop_requested() ? 1 : 0;
}

bool SameHost(const curl_sockaddr* curlAddress, const platform::SocketAddress& ours) {
  return static_cast<int>(curlAddress->family) == ours.Family && curlAddress->addrlen == ours.Length &&
         std::memcmp(&curlAddress->addr, ours.Bytes.data(), ours.Length) == 0;
}

/// Runs our racing connect whenever libcurl opens a new connection to the request's own host.
/// Connections to anything else (a proxy, a redirect target) are left to libcurl.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  auto plain = [&] { return static_cast<curl_socket_t>(platform::OpenTcpSocket(address->family)); };
  // Behind a proxy the origin's name may not even resolve here, and must not be asked: the proxy
  // resolves it.
  if (purpose != CURLSOCKTYPE_IPCXN || transfer->Proxied) return plain();
  std::vector<platform::SocketAddress> addresses = platform::ResolveTcp(transfer->Host, transfer->Port);
  if (std::none_of(addresses.begin(), addresses.end(), [&](const auto& a) { return SameHost(address, a); })) {
    return plain();
  }
  platform::RaceWinner winner;
  try {
    winner = HappyEyeballs::Connect(transfer->Host, addresses, *transfer->Cancel);
  } catch (const std::exception& error) {
    transfer->ConnectError = error.what();
    return CURL_SOCKET_BAD;
  }
  if (CurlTakesConnectedSockets()) {
    transfer->Connected = winner.Socket;
    return static_cast<curl_socket_t>(winner.Socket);
  }
  // Hand libcurl the winner's address and a fresh socket: it connects again to the address that
  // won the race (one extra handshake per new connection, none per request).
  platform::CloseSocket(winner.Socket);
  address->family = winner.Address.Family;
  address->addrlen = winner.Address.Length;
  std::memcpy(reinterpret_cast<unsigned char*>(&address->addr), winner.Address.Bytes.data(), winner.Address.Length);
  return static_cast<curl_socket_t>(platform::OpenTcpSocket(winner.Address.Family));
}

int OnSocketOptions(void* user, curl_socket_t socket, curlsocktype) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->Connected != platform::kInvalidSocket &&
      static_cast<platform::SocketHandle>(socket) == transfer->Connected) {
    transfer->Connected = platform::kInvalidSocket;
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }
  return CURL_SOCKOPT_OK;
}

struct UrlParts {
  std::string Scheme;
  std::string Host;
  int Port = 0;
  std::string Server;  // scheme://host:port, the key of the per-server limit
  bool Https = false;
};

/// The parts of an absolute URL. Anything else is refused here, before libcurl could guess a scheme
/// for it.
UrlParts PartsOf(const std::string& url) {
  CURLU* handle = curl_url();
  UrlParts parts;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(handle);
    throw Error(ErrorKind::Format, "endereço não é uma URL absoluta: \"" + url + "\"");
  }
  char* host = nullptr;
  char* port = nullptr;
  char* scheme = nullptr;
  curl_url_get(handle, CURLUPART_HOST, &host, 0);
  curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  parts.Host = host ? host : "";
  // Brackets of an IPv6 literal are URL syntax, not part of the name to resolve.
  if (parts.Host.size() > 2 && parts.Host.front() == '[') parts.Host = parts.Host.substr(1, parts.Host.size() - 2);
  parts.Port = port ? ParseInt32(port).value_or(0) : 0;
  parts.Scheme = ToLowerAscii(scheme ? scheme : "");
  parts.Https = parts.Scheme == "https";
  parts.Server = std::string(scheme ? scheme : "") + "://" + parts.Host + ":" + std::to_string(parts.Port);
  curl_free(host);
  curl_free(port);
  curl_free(scheme);
  curl_url_cleanup(handle);
  return parts;
}

}  // namespace

struct HttpClient::Impl {
  std::int32_t MaxConnections;
  HttpClientOptions Options;
  CURLSH* Share = nullptr;
  std::mutex ShareLocks[CURL_LOCK_DATA_LAST];
  ServerSlots Slots;
  std::shared_ptr<ProxyFinder> Proxies;
  std::mutex PoolLock;
  std::vector<CURL*> Pool;

  Impl(std::int32_t maxConnections, HttpClientOptions options)
      : MaxConnections(maxConnections),
        Options(std::move(options)),
        Slots(maxConnections),
        Proxies(Options.Proxies ? Options.Proxies : std::make_shared<ProxyFinder>()) {
    Share = curl_share_init();
    curl_share_setopt(Share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
    curl_share_setopt(Share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
    curl_share_setopt(Share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Impl() {
    for (CURL* easy : Pool) curl_easy_cleanup(easy);
    curl_share_cleanup(Share);
  }

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->ShareLocks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->ShareLocks[data].unlock(); }

  /// A pooled handle, configured with the client's fixed options when it is new. Handles are not
  /// reset between requests, so they keep their buffers; every per-request option is set anew.
  CURL* Take() {
    {
      std::lock_guard lock(PoolLock);
      if (!Pool.empty()) {
        CURL* easy = Pool.back();
        Pool.pop_back();
        return easy;
      }
    }
    CURL* easy = curl_easy_init();
    ConfigureFixed(easy);
    return easy;
  }

  void Give(CURL* easy) {
    std::lock_guard lock(PoolLock);
    Pool.push_back(easy);
  }

  void ConfigureFixed(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, Share);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(easy, CURLOPT_MAXLIFETIME_CONN, 300L);
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(std::max(MaxConnections, 1) * 2));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Windows (Schannel) would refuse every server whose revocation lists cannot be reached (firewalled
    // networks, private authorities without them); like browsers, only a certificate known to be revoked
    // is refused. Other TLS back ends ignore the flag.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!Options.CaPem.empty()) {
      curl_blob blob{Options.CaPem.data(), Options.CaPem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketOptions);
    if (!Options.UserAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, Options.UserAgent.c_str());
  }

  void ConfigureRequest(CURL* easy, const HttpRequest& request, Transfer& transfer, curl_slist* headers,
                        char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    // The header callback refuses https to http with a message of its own; this is the guard behind it.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, transfer.Https ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &transfer);
  }

  /// The proxy of a request to `parts`, told to OnProxy the first time. May wait for a lookup of
  /// the system's configuration script (ProxyFinder).
  ProxyChoice ProxyOf(const UrlParts& parts, const std::string& url) {
    ProxyFinder::Found found = Proxies->For(parts.Scheme, parts.Host, parts.Port, url);
    if (found.First && Options.OnProxy) Options.OnProxy(found.Choice);
    return found.Choice;
  }

  /// The environment's variables are left to libcurl, which reads them itself when no proxy option
  /// is set; an empty proxy option turns its reading off.
  static void UseProxy(CURL* easy, const ProxyChoice& choice, Transfer& transfer) {
    transfer.Proxied = !choice.Direct();
    if (choice.Source == ProxySource::Environment) {
      curl_easy_setopt(easy, CURLOPT_PROXY, nullptr);
    } else {
      curl_easy_setopt(easy, CURLOPT_PROXY, choice.Proxy.c_str());
    }
  }

  /// Drops the per-request pointers before the handle goes back to the pool.
  static void Detach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient> HttpClient::Create(std::int32_t maxConnections, HttpClientOptions options) {
  GlobalInit();
  return std::shared_ptr<HttpClient>(
      new HttpClient(std::make_unique<Impl>(std::max(maxConnections, 1), std::move(options))));
}

std::int32_t HttpClient::MaxConnections() const { return m_impl->MaxConnections; }

const HttpClientOptions& HttpClient::Options() const { return m_impl->Options; }

std::string LauncherUserAgent(std::string_view version) {
  std::string processor = platform::ProcessorWord();
  if (processor == "x64") processor = "x86_64";
  return "Vellmar-Launcher/" + std::string(version) + " (" + platform::SystemName() + "; " + processor + ")";
}

void HttpClient::Send(const HttpRequest& request, HttpResponseSink& sink, const std::stop_token& cancel) {
  ThrowIfCancelled(cancel);
  UrlParts parts = PartsOf(request.Url);
  Transfer transfer;
  transfer.Sink = &sink;
  transfer.Cancel = &cancel;
  transfer.Limiter = m_impl->Options.Limiter.get();
  transfer.Host = parts.Host;
  transfer.Port = parts.Port;
  transfer.Https = parts.Https;

  // Before a server slot is taken: the first request to a server may wait for the proxy's lookup.
  const ProxyChoice proxy = m_impl->ProxyOf(parts, request.Url);

  // No default request headers: drop libcurl's own "Accept". Owned here, so that a cancellation
  // while waiting for a server slot does not leak the list.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Accept:"),
                                                                      &curl_slist_free_all);
  for (const auto& header : request.Headers) {
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (longer) {
      headers.release();
      headers.reset(longer);
    }
  }
  char errorText[CURL_ERROR_SIZE] = {};

  m_impl->Slots.Acquire(parts.Server, cancel);
  CURL* easy = m_impl->Take();
  transfer.Easy = easy;
  m_impl->ConfigureRequest(easy, request, transfer, headers.get(), errorText);
  Impl::UseProxy(easy, proxy, transfer);
  CURLcode code = curl_easy_perform(easy);
  long tunnelStatus = 0;
  if (code != CURLE_OK) curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
  Impl::Detach(easy);
  m_impl->Give(easy);
  m_impl->Slots.Release(parts.Server);
  headers.reset();

  if (transfer.SinkError) std::rethrow_exception(transfer.SinkError);
  if (!transfer.RefusedRedirect.empty()) {
    throw HttpStatusException::Refused(transfer.Response.Status, transfer.RefusedRedirect);
  }
  if (code == CURLE_OK) {
    transfer.Deliver();  // an empty body never reached the write callback
    return;
  }
  if (code == CURLE_WRITE_ERROR && transfer.StoppedBySink) return;
  if (tunnelStatus == kProxyAuthenticationStatus) {
    // The proxy refused the tunnel before the server was reached: the caller meets it as the answer
    // it is, like the 407 of a proxy that forwards plain requests.
    transfer.Response = HttpResponse{.Status = kProxyAuthenticationStatus, .Headers = {}};
    transfer.Deliver();
    return;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK || cancel.stop_requested()) throw CancelledError();
  std::string message = errorText[0] ? errorText : curl_easy_strerror(code);
  if (!transfer.ConnectError.empty()) message = transfer.ConnectError;
  if (code == CURLE_OPERATION_TIMEDOUT && transfer.ResponseDelivered) {
    message = "transferência parada: menos de 1 KiB em 60 s";
  }
  throw Error(ErrorKind::HttpRequest, message + " (" + request.Url + ")");
}

}  // namespace vellmar
