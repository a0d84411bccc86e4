/*
 * Turns a configured update location into a validated folder or endpoint and builds file URLs from
 * it. Parsing lets libcurl split the text, then restricts scheme, host, credentials and query in
 * turn, and each refusal leaves through one helper that records the message. The query is taken
 * out before the base is read back, so the base does not carry it. Decoding on the way in and
 * escaping on the way out mirror each other, and file names go through the same validity check as
 * folder segments.
 */
#include "update/update_feed.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "update/release_feed.h"

namespace vellmar {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

/// A part of the URL as written (not decoded); none when the URL has no such part.
std::optional<std::string> PartOf(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  // libcurl allocates the returned string, so it is copied and then released with curl_free.
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

bool IsLoopbackHost(std::string host) {
  host = ToLowerAscii(host);
  if (host == "localhost" || host == "[::1]") return true;
  // A dotted IPv4 address in 127.0.0.0/8.
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = host.find('.', start);
    std::string part = host.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The length and digit tests come first so that std::stoi sees one to three digits and cannot
    // throw.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255) {
      return false;
    }
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts == 4;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// "+" as a space, then %XX sequences; none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> DecodeQueryValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%2F" gives 2 * 16 + 15 = 47, a "/".
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

std::optional<UpdateFeed> Fail(std::optional<std::string>& error, std::string message) {
  error = std::move(message);
  return std::nullopt;
}

// Empty segments are kept, so "a//b" yields "a", "" and "b" for the caller to test. The views
// point into the storage behind `value`, which must outlive them.
std::vector<std::string_view> Segments(std::string_view value) {
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    std::size_t end = value.find('/', start);
    segments.push_back(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return segments;
    start = end + 1;
  }
}

}  // namespace

std::optional<UpdateFeed> UpdateFeed::Parse(std::string_view text, std::optional<std::string>& error,
                                            std::string_view name) {
  const std::string key(name);
  error.reset();
  std::string trimmed(Trim(text));
  if (trimmed.empty()) return Fail(error, "sem " + key);

  UrlHandle url(curl_url());
  // Schemes unknown to libcurl are let through here so that the https check below can refuse them
  // with its own message.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, trimmed.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Fail(error, key + " não é uma URL");
  }
  std::string scheme = ToLowerAscii(PartOf(url.get(), CURLUPART_SCHEME).value_or(""));
  std::string host = PartOf(url.get(), CURLUPART_HOST).value_or("");
  if (host.empty()) return Fail(error, key + " não é uma URL");
  if (scheme != "https" && !(scheme == "http" && IsLoopbackHost(host))) {
    return Fail(error, key + " sem https (" + scheme + ")");
  }
  if (PartOf(url.get(), CURLUPART_USER) || PartOf(url.get(), CURLUPART_PASSWORD) ||
      PartOf(url.get(), CURLUPART_OPTIONS) || PartOf(url.get(), CURLUPART_FRAGMENT)) {
    return Fail(error, key + " com credenciais ou fragmento");
  }
  std::optional<std::string> query = PartOf(url.get(), CURLUPART_QUERY);
  if (curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) return Fail(error, key + " não é uma URL");
  std::optional<std::string> left = PartOf(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!left) return Fail(error, key + " não é uma URL");

  if (!query || query->empty()) {
    if (!left->ends_with('/')) *left += '/';
    return UpdateFeed{*left, std::nullopt};
  }
  // Tested on the undecoded text, so an escaped "%26" is not taken for a separator.
  if (query->find_first_of("&;") != std::string::npos || query->size() < 5 || !query->starts_with("path=")) {
    return Fail(error, key + ": a consulta só pode ser path=<pasta> (ex. ?path=game-download)");
  }
  std::optional<std::string> value = DecodeQueryValue(std::string_view(*query).substr(5));
  if (!value) return Fail(error, key + ": path mal codificado");
  while (value->ends_with('/')) value->pop_back();
  if (value->empty() || value->starts_with('/')) return Fail(error, key + ": path vazio ou absoluto");
  // Splitting after decoding means that a folder written with "%2F" is checked segment by segment
  // too.
  for (std::string_view segment : Segments(*value)) {
    if (!ReleaseFeed::IsValidName(segment)) {
      return Fail(error, key + ": path com segmento inválido ('" + std::string(segment) + "')");
    }
  }
  return UpdateFeed{*left, *value};
}

std::string UpdateFeed::FileUrl(std::string_view fileName) const {
  if (!ReleaseFeed::IsValidName(fileName)) {
    throw Error(ErrorKind::Argument, "nome de arquivo do feed inválido: '" + std::string(fileName) + "'");
  }
  // A folder base already ends with "/". For an endpoint, path "game-download" and file "a.nupkg"
  // give "?path=game-download%2Fa.nupkg".
  if (!Path) return Base + Escape(fileName);
  return Base + "?path=" + Escape(*Path + "/" + std::string(fileName));
}

std::string UpdateFeed::ToString() const { return Path ? Base + "?path=" + Escape(*Path) : Base; }

std::string UpdateFeed::Escape(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
      continue;
    }
    // A plain char may be signed, and a byte such as 0xC3 would then shift to a negative index;
    // through this cast it becomes "%C3".
    auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  }
  return out;
}

}  // namespace vellmar
