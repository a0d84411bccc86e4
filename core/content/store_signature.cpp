/*
 * Writes and checks signed statement sidecars, working on text and times passed in by the caller.
 * Reading goes through one strict parser, ParseRoot, then StatementOf and SignaturesOf, which copy
 * the members out of the JSON tree. Signing and verifying meet in Canonical: both build the signed
 * bytes from the statement's fields, so the sidecar's own spacing and member order don't matter.
 * Verify proves only that a trusted key signed the statement; RequireClaim, RequireDocument and
 * RequireVersion then tie it to what was fetched. The time helpers saturate or return none where a
 * date exceeds the clock's range.
 */
#include "content/store_signature.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/json.h"
#include "base/sha256.h"
#include "content/asset_manifest.h"

namespace vellmar {

namespace {

// Must stay in step with StatementOf and Canonical: a member allowed here but left out of
// Canonical would be accepted without being covered by the signature.
constexpr std::string_view kMembers[] = {"type", "channel", "version", "manifest", "serial", "expires"};

// Being noreturn lets callers use a value straight after its check, and lets Verify end without a
// return.
[[noreturn]] void Refuse(const std::string& reason) { throw Error(ErrorKind::InvalidData, "assinatura: " + reason); }

/// The members of `object`, refusing duplicates and any name outside `allowed`.
void RequireMembers(const JsonValue& object, std::span<const std::string_view> allowed, std::string_view what) {
  // Views into the names held by `object`, which outlives this call. Missing members are not
  // noticed here; the caller finds them when it reads each one.
  std::vector<std::string_view> seen;
  for (const JsonMember& member : object.Members()) {
    if (std::find(allowed.begin(), allowed.end(), member.Name) == allowed.end()) {
      Refuse(fmt::format("membro inesperado \"{}\" em {}", member.Name, what));
    }
    if (std::find(seen.begin(), seen.end(), member.Name) != seen.end()) {
      Refuse(fmt::format("membro repetido \"{}\" em {}", member.Name, what));
    }
    seen.push_back(member.Name);
  }
}

// The reference points into `object`, so callers copy the text before the JSON tree goes away.
const std::string& StringMember(const JsonValue& object, std::string_view name, std::string_view what) {
  const JsonValue* value = object.Find(name);
  if (!value || !value->IsString()) Refuse(fmt::format("{} sem \"{}\" (texto)", what, name));
  return value->Text();
}

JsonValue ParseRoot(std::string_view sidecar) {
  // Checked before parsing, so the length limit also bounds the parser's work.
  if (sidecar.size() > StoreSignature::kMaxSidecarBytes) Refuse("declaração passa de 64 KiB");
  std::optional<JsonValue> root = JsonReader::TryParse(sidecar, JsonDialect::Strict);
  if (!root || !root->IsObject()) Refuse("declaração não é um objeto JSON");
  static constexpr std::string_view kRoot[] = {"signed", "signatures"};
  RequireMembers(*root, kRoot, "declaração");
  return *root;
}

// Checks shape only: the expiry must be a readable time but may already be past, which
// RequireClaim decides.
SignedStatement StatementOf(const JsonValue& root) {
  const JsonValue* object = root.Find("signed");
  if (!object || !object->IsObject()) Refuse("declaração sem \"signed\"");
  RequireMembers(*object, kMembers, "\"signed\"");
  SignedStatement statement;
  statement.Type = StringMember(*object, "type", "\"signed\"");
  statement.Channel = StringMember(*object, "channel", "\"signed\"");
  statement.Version = StringMember(*object, "version", "\"signed\"");
  statement.Manifest = StringMember(*object, "manifest", "\"signed\"");
  statement.Expires = StringMember(*object, "expires", "\"signed\"");
  const JsonValue* serial = object->Find("serial");
  // An absent serial, a non-number and a number that ToInt64 can't give all end up as an empty
  // `number`, so the test below covers them together with negatives.
  std::optional<std::int64_t> number = serial && serial->IsNumber() ? serial->ToInt64() : std::nullopt;
  if (!number || *number < 0) Refuse("\"serial\" não é um número inteiro de 0 para cima");
  // Lossless, since negatives were refused above. A serial read from a sidecar is therefore at
  // most 2^63 - 1, although the field is unsigned.
  statement.Serial = static_cast<std::uint64_t>(*number);
  if (!AssetManifest::IsSha256(statement.Manifest)) Refuse("\"manifest\" não é um sha256");
  if (!StoreSignature::ParseTime(statement.Expires)) Refuse("\"expires\" não é uma hora UTC: " + statement.Expires);
  return statement;
}

// Owns its strings, so KeyIds can loop over the list after the temporary root it was read from is
// gone.
struct Signature {
  std::string KeyId;
  std::string Sig;
};

std::vector<Signature> SignaturesOf(const JsonValue& root) {
  const JsonValue* list = root.Find("signatures");
  if (!list || !list->IsArray()) Refuse("declaração sem \"signatures\"");
  // Refused before the loop; this caps the verifications Verify may run at 16 times the number of
  // trusted keys.
  if (list->Items().size() > StoreSignature::kMaxSignatures) Refuse("assinaturas demais na declaração");
  static constexpr std::string_view kSignature[] = {"keyid", "sig"};
  std::vector<Signature> signatures;
  for (const JsonValue& item : list->Items()) {
    if (!item.IsObject()) Refuse("assinatura que não é um objeto");
    RequireMembers(item, kSignature, "assinatura");
    signatures.push_back({StringMember(item, "keyid", "assinatura"), StringMember(item, "sig", "assinatura")});
  }
  return signatures;
}

// The explicit empty test is needed because all_of is true for an empty range. Signs and spaces
// fail too, which from_chars alone would not guarantee for a leading minus.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Ignores from_chars errors, so the caller must pass text that IsDigits accepted and that fits an
// int; ParseTime passes two or four digits.
int Number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Floor rounds towards the past before 1970 too: half a second before the epoch gives -1, not 0.
std::int64_t SecondsOf(std::chrono::system_clock::time_point when) {
  return std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
}

/// The clock time `seconds` after 1970, or the clock's first or last tick when it holds no such time
/// (its ticks may be far finer than seconds, so its range far shorter than the dates a text can name).
std::chrono::system_clock::time_point ClockTimeOf(std::int64_t seconds) {
  using Clock = std::chrono::system_clock;
  constexpr auto kTicksPerSecond = static_cast<Clock::rep>(Clock::period::den / Clock::period::num);
  static_assert(Clock::period::num == 1, "the clock ticks in fractions of a second");
  std::optional<Clock::rep> ticks = CheckedMul<Clock::rep>(seconds, kTicksPerSecond);
  // With 64-bit nanosecond ticks, 9999-12-31T23:59:59Z is 253402300799 seconds; times 10^9 that
  // overflows, so the result is the last tick.
  if (!ticks) return seconds < 0 ? Clock::time_point::min() : Clock::time_point::max();
  return Clock::time_point(Clock::duration(*ticks));
}

}  // namespace

std::string SignedStatement::ToString() const {
  return fmt::format(
      "SignedStatement {{ Type = {}, Channel = {}, Version = {}, Manifest = {}, Serial = {}, Expires = {} }}", Type,
      Channel, Version, Manifest, Serial, Expires);
}

std::string StoreSignature::Canonical(const SignedStatement& statement) {
  return fmt::format(R"({{"type":{},"channel":{},"version":{},"manifest":{},"serial":{},"expires":{}}})",
                     JsonWriter::Quote(statement.Type), JsonWriter::Quote(statement.Channel),
                     JsonWriter::Quote(statement.Version), JsonWriter::Quote(statement.Manifest), statement.Serial,
                     JsonWriter::Quote(statement.Expires));
}

// With no keys this still yields a well-formed sidecar with an empty signature list, which Verify
// refuses.
std::string StoreSignature::Sign(const SignedStatement& statement, std::span<const SigningKey> keys) {
  const std::string canonical = Canonical(statement);
  std::string signatures;
  for (const SigningKey& key : keys) {
    if (!signatures.empty()) signatures += ",\r\n";
    signatures += fmt::format(R"(    {{"keyid": {}, "sig": {}}})", JsonWriter::Quote(key.Public().KeyId()),
                              JsonWriter::Quote(EncodeBase64(key.Sign(canonical))));
  }
  // The canonical text is embedded unchanged; the line breaks and indentation around it are not
  // part of the signed bytes.
  return "{\r\n  \"signed\": " + canonical + ",\r\n  \"signatures\": [\r\n" + signatures + "\r\n  ]\r\n}\r\n";
}

SignedStatement StoreSignature::Verify(std::string_view sidecar, std::span<const PublicKey> trusted) {
  JsonValue root = ParseRoot(sidecar);
  SignedStatement statement = StatementOf(root);
  const std::string canonical = Canonical(statement);
  for (const Signature& signature : SignaturesOf(root)) {
    std::optional<std::string> bytes = DecodeBase64(signature.Sig);
    // Bad base64 skips just this signature, so another one can still verify, whereas a malformed
    // entry makes SignaturesOf refuse the whole sidecar.
    if (!bytes) continue;
    for (const PublicKey& key : trusted) {
      // The key id selects which keys to try; acceptance rests on the signature check. One match
      // is enough.
      if (key.KeyId() == signature.KeyId && key.Verifies(canonical, *bytes)) return statement;
    }
  }
  Refuse("nenhuma assinatura válida de uma chave confiável");
}

SignedStatement StoreSignature::ReadUnchecked(std::string_view sidecar) {
  JsonValue root = ParseRoot(sidecar);
  // Result dropped on purpose: the call refuses a sidecar whose signature list is malformed, as
  // Verify would.
  SignaturesOf(root);
  return StatementOf(root);
}

std::vector<std::string> StoreSignature::KeyIds(std::string_view sidecar) {
  std::vector<std::string> ids;
  for (const Signature& signature : SignaturesOf(ParseRoot(sidecar))) ids.push_back(signature.KeyId);
  return ids;
}

void StoreSignature::RequireClaim(const SignedStatement& statement, const StatementClaim& claim,
                                  std::chrono::system_clock::time_point now,
                                  std::optional<std::uint64_t> highestSerial) {
  if (statement.Type != claim.Type) {
    Refuse(fmt::format("declaração do tipo \"{}\" onde se espera \"{}\"", statement.Type, claim.Type));
  }
  if (statement.Channel != claim.Channel) {
    Refuse(fmt::format("declaração do canal \"{}\" servida para o canal \"{}\"", statement.Channel, claim.Channel));
  }
  if (claim.Version) RequireVersion(statement, *claim.Version);
  std::optional<std::chrono::system_clock::time_point> expires = ParseTime(statement.Expires);
  // The expiry instant itself counts as expired. Text that can't be read as a time is refused the
  // same way, as `statement` need not come from the parser.
  if (!expires || *expires <= now) Refuse("declaração expirada em " + statement.Expires);
  // An equal serial passes, so the same statement can be fetched again: with 7 already seen, 7 is
  // accepted and 6 refused. Without a highest serial the check is skipped.
  if (highestSerial && statement.Serial < *highestSerial) {
    Refuse(fmt::format("serial {} abaixo do já visto ({}): declaração antiga", statement.Serial, *highestSerial));
  }
}

void StoreSignature::RequireDocument(const SignedStatement& statement, std::string_view document) {
  // Compares text exactly, so the hash's letter case matters. The type only picks the noun in the
  // message.
  if (Sha256::Of(document) == statement.Manifest) return;
  Refuse(std::string(statement.Type == "feed" ? "o feed" : "o manifest") + " não confere com o sha256 assinado");
}

void StoreSignature::RequireVersion(const SignedStatement& statement, std::string_view version) {
  if (statement.Version != version) {
    Refuse(fmt::format("declaração da versão {} para a versão {}", statement.Version, version));
  }
}

std::uint64_t StoreSignature::NextSerial(const std::optional<std::string>& previousSidecar,
                                         std::chrono::system_clock::time_point now) {
  if (previousSidecar) {
    try {
      // Follows the old serial whatever the clock says: 41 gives 42. Signatures are not checked,
      // so no keys are needed.
      return ReadUnchecked(*previousSidecar).Serial + 1;
    } catch (const Error&) {
      // An unreadable statement gives no serial to follow; the clock does.
    }
  }
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned serial.
  return static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
}

std::string StoreSignature::FormatTime(std::chrono::system_clock::time_point when) {
  // Flooring to seconds and then to days keeps the time of day between 00:00:00 and 23:59:59, even
  // before 1970.
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  auto days = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date(days);
  std::chrono::hh_mm_ss time(seconds - days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::optional<std::chrono::system_clock::time_point> StoreSignature::ParseTime(std::string_view text) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                    text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
  // The length and separators are already fixed, so this makes every remaining character a digit
  // before Number reads them.
  if (!std::all_of(std::begin(parts), std::end(parts), IsDigits)) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(Number(parts[0])), std::chrono::month(Number(parts[1])),
                                   std::chrono::day(Number(parts[2]))};
  int hours = Number(parts[3]);
  int minutes = Number(parts[4]);
  int seconds = Number(parts[5]);
  // ok() refuses dates such as 30 February; a seconds value of 60 is refused as well, so leap
  // seconds can't be written.
  if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  std::optional<std::int64_t> total = CheckedMul<std::int64_t>(days, 86400);
  if (total) total = CheckedAdd<std::int64_t>(*total, hours * 3600 + minutes * 60 + seconds);
  if (!total) return std::nullopt;
  return ClockTimeOf(*total);
}

std::optional<std::chrono::seconds> StoreSignature::ParseDuration(std::string_view text) {
  // At most seven digits and a unit, so the count can't overflow. "30d" gives 30 * 86400 = 2592000
  // seconds.
  if (text.size() < 2 || text.size() > 8) return std::nullopt;
  std::string_view digits = text.substr(0, text.size() - 1);
  if (!IsDigits(digits)) return std::nullopt;
  std::int64_t count = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (count <= 0) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 'd': unit = 86400; break;
    case 'h': unit = 3600; break;
    case 'm': unit = 60; break;
    case 's': unit = 1; break;
    default: return std::nullopt;
  }
  std::optional<std::int64_t> total = CheckedMul(count, unit);
  if (!total) return std::nullopt;
  return std::chrono::seconds(*total);
}

std::optional<std::chrono::system_clock::time_point> StoreSignature::ExpiryAfter(
    std::chrono::system_clock::time_point now, std::chrono::seconds validFor) {
  // Fractions of a second in `now` are dropped first, so the expiry survives FormatTime and
  // ParseTime unchanged.
  std::optional<std::int64_t> until = CheckedAdd<std::int64_t>(SecondsOf(now), validFor.count());
  if (!until || *until > SecondsOf(LatestExpiry())) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(*until));
}

std::chrono::system_clock::time_point StoreSignature::LatestExpiry() {
  constexpr std::int64_t kLastWritable = 253'402'300'799;  // 9999-12-31T23:59:59Z
  // A 64-bit nanosecond clock ends at second 9223372036, in the year 2262, and sets the limit; a
  // coarser clock can reach the year 9999 bound. Taking the smaller keeps the conversion back to
  // clock ticks in range.
  std::int64_t clockLast = SecondsOf(std::chrono::system_clock::time_point::max());
  return std::chrono::system_clock::time_point(std::chrono::seconds(std::min(clockLast, kLastWritable)));
}

}  // namespace vellmar
