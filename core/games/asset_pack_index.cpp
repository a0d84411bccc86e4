/*
 * Turns the JSON index of an install pack into an AssetPackIndex, from text or by one GET. A
 * download runs through IndexSink, which keeps the response head and the body; FetchAsync then
 * judges the status, and only a success body reaches Parse. Parse settles the format number before
 * it reads any other field and sends each list item through PartOf. The field readers give empty
 * text or zero for an absent key, so a required field is enforced by a later check of its value,
 * not by its reader.
 */
#include "games/asset_pack_index.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>

#include "base/cancellation.h"
#include "base/checked_math.h"
#include "base/error.h"
#include "base/json.h"
#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "net/http_client.h"
#include "net/http_status_exception.h"

namespace vellmar {

namespace {

// The message in FetchAsync spells this out as "30 s", so the two change together.
constexpr auto kIndexLimit = std::chrono::seconds(30);
// 16u << 20 is 16,777,216 bytes; the message in IndexSink::OnBody names the same limit.
constexpr std::size_t kMaxIndexBytes = 16u << 20;

[[noreturn]] void Refuse(const std::string& message) { throw Error(ErrorKind::Format, "assets-pack: " + message); }

// A key holding JSON null counts as absent, so TextOf and IntegerOf fall back to their defaults
// instead of refusing the type.
const JsonValue* FindMember(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.FindIgnoreCase(name);
  return value && !value->IsNull() ? value : nullptr;
}

std::string TextOf(const JsonValue& object, std::string_view name) {
  const JsonValue* value = FindMember(object, name);
  if (!value) return "";
  if (!value->IsString()) Refuse(std::string(name) + " não é um texto");
  return value->Text();
}

// The size of Int picks the conversion: 4 bytes takes ToInt32, so a number beyond 32 bits is
// refused rather than cut down, and otherwise ToInt64 is used.
template <typename Int>
Int IntegerOf(const JsonValue& object, std::string_view name) {
  const JsonValue* value = FindMember(object, name);
  if (!value) return 0;
  std::optional<Int> number;
  if constexpr (sizeof(Int) == 4) {
    number = value->ToInt32();
  } else {
    number = value->ToInt64();
  }
  if (!number) Refuse(std::string(name) + " não é um número inteiro");
  return *number;
}

// Uppercase digits are refused, which leaves one spelling for each digest.
bool IsLowerSha256(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A null item passes the type check but leaves the part at its defaults, and its empty name then
// fails the ".zip" test. It is refused as a bad name, not as a bad type.
AssetPackPart PartOf(const JsonValue& item) {
  if (!item.IsObject() && !item.IsNull()) Refuse("parte não é um objeto");
  AssetPackPart part;
  if (item.IsObject()) {
    part.Name = TextOf(item, "name");
    part.Size = IntegerOf<std::int64_t>(item, "size");
    part.Sha256 = TextOf(item, "sha256");
    part.Files = IntegerOf<std::int32_t>(item, "files");
    part.Bytes = IntegerOf<std::int64_t>(item, "bytes");
  }
  if (!AssetManifest::IsSafePath(part.Name) || !part.Name.ends_with(".zip")) {
    Refuse("nome de parte inseguro \"" + part.Name + "\"");
  }
  // A missing "size" arrives here as 0 and a missing "sha256" as empty text, so this line is what
  // makes both required.
  if (part.Size <= 0 || !IsLowerSha256(part.Sha256)) Refuse("parte ruim " + part.Name);
  return part;
}

/// Collects the index body, refusing documents that no index could need.
class IndexSink : public HttpResponseSink {
 public:
  // The response is kept for failure statuses too, because FetchAsync takes the status and the
  // retry delay from it after Send returns.
  bool OnResponse(const HttpResponse& response) override {
    m_response = response;
    return IsSuccessStatus(response.Status);
  }
  bool OnBody(std::string_view piece) override {
    // Tested before the append, so the body never grows past the limit; a body of exactly the
    // limit is accepted.
    if (m_body.size() + piece.size() > kMaxIndexBytes) {
      throw Error(ErrorKind::InvalidData, "assets-pack: índice com mais de 16 MB");
    }
    m_body.append(piece);
    return true;
  }
  const HttpResponse& Response() const { return m_response; }
  const std::string& Body() const { return m_body; }

 private:
  HttpResponse m_response;
  std::string m_body;
};

}  // namespace

std::string AssetPackIndex::FolderOf(const std::string& url) {
  static const std::regex absolute(R"(^[Hh][Tt][Tt][Pp][Ss]?://[^/?#\s]+(/[^\s]*)?$)");
  if (!std::regex_match(url, absolute)) {
    throw Error(ErrorKind::Argument, "assets-pack: endereço do índice não é absoluto: " + url);
  }
  std::string base = url.substr(0, url.find_first_of("?#"));
  std::size_t authority = base.find("//") + 2;
  std::size_t slash = base.rfind('/');
  if (slash == std::string::npos || slash < authority) return base + "/";
  return base.substr(0, slash + 1);
}

AssetPackIndex AssetPackIndex::Parse(std::string_view json) {
  JsonValue root = JsonReader::Parse(json, JsonDialect::Strict);
  if (root.IsNull()) Refuse("vazio");
  if (!root.IsObject()) Refuse("o índice não é um objeto");
  AssetPackIndex index;
  // A missing "format" reads as 0, which differs from kFormat (1) and is refused below.
  index.Format = IntegerOf<std::int32_t>(root, "format");
  if (index.Format != AssetPackIndex::kFormat) {
    Refuse("formato " + std::to_string(index.Format) + " (este launcher lê o " +
           std::to_string(AssetPackIndex::kFormat) + ")");
  }
  index.Version = TextOf(root, "version");
  AssetManifest::AssertVersion(index.Version);
  index.Created = TextOf(root, "created");
  index.Files = IntegerOf<std::int32_t>(root, "files");
  index.Bytes = IntegerOf<std::int64_t>(root, "bytes");
  const JsonValue* parts = FindMember(root, "parts");
  if (parts && !parts->IsArray()) Refuse("parts não é uma lista");
  // A missing, null or empty list ends in the same refusal, so a parsed index has at least one
  // part.
  if (!parts || parts->Items().empty()) Refuse("sem partes");
  std::int64_t bytes = 0;
  std::int32_t files = 0;
  for (const auto& item : parts->Items()) {
    index.Parts.push_back(PartOf(item));
    // The running sums exist only to refuse totals that overflow. Two parts of 2,000,000,000 files
    // each pass PartOf, but their sum exceeds 2,147,483,647 and is refused here.
    std::optional<std::int64_t> moreBytes = CheckedAdd(bytes, index.Parts.back().Size);
    if (!moreBytes) Refuse("tamanho total grande demais");
    std::optional<std::int32_t> moreFiles = CheckedAdd(files, index.Parts.back().Files);
    if (!moreFiles) Refuse("total de arquivos grande demais");
    bytes = *moreBytes;
    files = *moreFiles;
  }
  return index;
}

// Returns the parsed index itself, not a future, once the request and the parse are done.
AssetPackIndex AssetPackIndex::FetchAsync(const std::string& indexUri, HttpClient& http,
                                          const std::stop_token& cancel) {
  LinkedStopSource limit(cancel, kIndexLimit);
  IndexSink sink;
  try {
    http.Send(HttpRequest{indexUri, {"Cache-Control: no-store, no-cache"}}, sink, limit.Token());
  } catch (const CancelledError&) {
    // Both the time limit and the caller's stop surface as CancelledError. Only a limit that ran
    // out without a stop request gets the timeout text; if both happened, the caller's
    // cancellation is passed on unchanged.
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::Cancelled, "GET assets-pack.json: sem resposta em 30 s");
    }
    throw;
  }
  int status = sink.Response().Status;
  // Must precede the general status test, which would turn these two into an HttpStatusException.
  if (status == 403 || status == 404) throw Error(ErrorKind::NotFound, indexUri + ": HTTP " + std::to_string(status));
  if (!IsSuccessStatus(status)) {
    throw HttpStatusException("assets-pack.json", status, AssetSync::RetryAfterOf(sink.Response()));
  }
  return Parse(sink.Body());
}

}  // namespace vellmar
