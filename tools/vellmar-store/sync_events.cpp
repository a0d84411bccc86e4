/*
 * Formats the state of a sync as text, either as compact JSON objects for programs or as English
 * lines for people. The functions hold no state and print nothing; they return strings that the
 * caller writes out. The JSON builders share `Event`, which puts the event's name first, and the
 * bar reuses `ProgressLine` for its text. `FailureOf` works the other way round, recovering a path
 * and an error from a log line.
 */
#include "sync_events.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "base/text.h"

namespace vellmar::store {

namespace {

JsonValue Count(std::int64_t value) { return JsonValue::Number(value); }

// Inserting at the front makes "event" the first member of the object, ahead of those the caller
// lists.
JsonValue Event(std::string_view name, std::vector<JsonMember> members) {
  members.insert(members.begin(), JsonMember{"event", JsonValue::String(std::string(name))});
  return JsonValue::Object(std::move(members));
}

// An unknown value becomes null instead of being left out, so a progress event has the same
// members whether or not an estimate exists.
JsonValue OptionalSeconds(const std::optional<std::chrono::seconds>& value) {
  return value ? Count(value->count()) : JsonValue::Null();
}

// Rounds to whole bytes per second, halves away from zero: 1234.5 becomes 1235.
JsonValue OptionalRate(const std::optional<double>& value) {
  return value ? Count(static_cast<std::int64_t>(std::llround(*value))) : JsonValue::Null();
}

}  // namespace

std::string SyncEvents::Plan(const SyncProgress& plan) {
  return JsonWriter::Compact(Event("plan", {{"version", JsonValue::String(plan.Version)},
                                            {"toFetch", Count(plan.ToFetch)},
                                            {"fetchBytes", Count(plan.FetchBytes)}}));
}

// The "dryRun" member tells this plan apart from the one a real sync sends, which has the same
// event name but fewer members.
std::string SyncEvents::Plan(const SyncPlan& plan) {
  return JsonWriter::Compact(Event("plan", {{"dryRun", JsonValue::Bool(true)},
                                            {"version", JsonValue::String(plan.Version)},
                                            {"files", Count(plan.Files)},
                                            {"unchanged", Count(plan.Unchanged)},
                                            {"toAdopt", Count(plan.ToAdopt)},
                                            {"toFetch", Count(plan.ToFetch)},
                                            {"fetchBytes", Count(plan.FetchBytes)},
                                            {"toDelete", Count(plan.ToDelete)},
                                            {"checked", JsonValue::Bool(plan.Checked)}}));
}

std::string SyncEvents::Progress(const SyncSnapshot& snapshot) {
  return JsonWriter::Compact(Event("progress", {{"files", Count(snapshot.Files)},
                                                {"toFetch", Count(snapshot.ToFetch)},
                                                {"failed", Count(snapshot.Failed)},
                                                {"bytes", Count(snapshot.Bytes)},
                                                {"totalBytes", Count(snapshot.TotalBytes)},
                                                {"bytesPerSecond", OptionalRate(snapshot.BytesPerSecond)},
                                                {"secondsLeft", OptionalSeconds(snapshot.Left)}}));
}

std::string SyncEvents::Failure(std::string_view path, std::string_view error) {
  return JsonWriter::Compact(Event(
      "failure", {{"path", JsonValue::String(std::string(path))}, {"error", JsonValue::String(std::string(error))}}));
}

// "ok" is derived from the status alone, so it is true only for 0, whatever `error` holds.
std::string SyncEvents::Result(int status, const std::optional<SyncResult>& result,
                               const std::optional<std::string>& error, double seconds) {
  std::vector<JsonMember> members = {{"status", Count(status)}, {"ok", JsonValue::Bool(status == 0)}};
  // Without a result the counts are left out, so a reader can tell a run that never got that far
  // from one that counted zero files.
  if (result) {
    members.push_back({"version", JsonValue::String(result->Version)});
    members.push_back({"files", Count(result->Files)});
    members.push_back({"unchanged", Count(result->Unchanged)});
    members.push_back({"adopted", Count(result->Adopted)});
    members.push_back({"fetched", Count(result->Fetched)});
    members.push_back({"deleted", Count(result->Deleted)});
    members.push_back({"failed", Count(result->Failed)});
    members.push_back({"downloadedBytes", Count(result->DownloadedBytes)});
  }
  if (error) members.push_back({"error", JsonValue::String(*error)});
  // The text is preformatted to fix three decimals but passed as a number, so 12.3456 appears
  // unquoted as 12.346.
  members.push_back({"seconds", JsonValue::Number(fmt::format("{:.3f}", seconds))});
  return JsonWriter::Compact(Event("result", std::move(members)));
}

std::string SyncEvents::ProgressLine(const SyncSnapshot& snapshot) {
  std::string line = fmt::format("{}/{} files, {} of {}", snapshot.Files, snapshot.ToFetch, Mb(snapshot.Bytes),
                                 Mb(snapshot.TotalBytes));
  // Speed, time left and failures are appended only when known or above zero, so the line grows
  // from its fixed first part.
  if (snapshot.BytesPerSecond) line += ", " + Mb(static_cast<std::int64_t>(*snapshot.BytesPerSecond)) + "/s";
  if (snapshot.Left) line += ", " + Duration(*snapshot.Left) + " left";
  if (snapshot.Failed > 0) line += fmt::format(", {} failed", snapshot.Failed);
  return line;
}

std::string SyncEvents::Bar(const SyncSnapshot& snapshot, int width) {
  // Bytes measure the progress when their total is known. With no bytes to fetch, the file counts
  // stand in, and with nothing to fetch at all the bar is full, which also avoids a division by
  // zero.
  double fraction = snapshot.TotalBytes > 0 ? static_cast<double>(snapshot.Bytes) / snapshot.TotalBytes
                    : snapshot.ToFetch > 0  ? static_cast<double>(snapshot.Files) / snapshot.ToFetch
                                            : 1;
  // The clamp keeps `filled` within 0 to `width`; otherwise `width - filled` could go negative and
  // turn into a huge string length. The cast rounds down: 30 of 100 bytes at width 24 gives 7.2,
  // so 7 filled cells and 17 dots.
  int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * width);
  return fmt::format("[{}{}] {}", std::string(filled, '#'), std::string(width - filled, '.'), ProgressLine(snapshot));
}

std::string SyncEvents::PlanText(const SyncPlan& plan) {
  // The wording follows `Checked`, because without hashing the adopt count may include files that
  // turn out to differ and must be fetched.
  std::string adopt = plan.Checked ? "kept after hashing" : "to hash, then kept or fetched";
  return fmt::format(
      "dry run: nothing was written\n"
      "version {}: {} files\n"
      "  unchanged: {}\n"
      "  to adopt ({}): {}\n"
      "  to fetch: {} ({})\n"
      "  to delete: {}",
      plan.Version, plan.Files, plan.Unchanged, adopt, plan.ToAdopt, plan.ToFetch, Mb(plan.FetchBytes), plan.ToDelete);
}

// Shows at most two units and drops the rest: 185 s gives "3 min 05 s", and 7625 s gives "2 h 07
// min" without its last 5 seconds. The limits are exclusive, so 60 s reads "1 min 00 s".
std::string SyncEvents::Duration(std::chrono::seconds value) {
  std::int64_t total = value.count();
  if (total < 60) return fmt::format("{} s", total);
  if (total < 3600) return fmt::format("{} min {:02} s", total / 60, total % 60);
  return fmt::format("{} h {:02} min", total / 3600, total % 3600 / 60);
}

std::optional<std::pair<std::string, std::string>> SyncEvents::FailureOf(std::string_view logLine) {
  constexpr std::string_view kPrefix = "FALHOU ";
  // The prefix is matched exactly, case and trailing space included; a change to the log's wording
  // would stop failures from being recognised here.
  if (!logLine.starts_with(kPrefix)) return std::nullopt;
  logLine.remove_prefix(kPrefix.size());
  // The first ": " ends the path, so the error may contain more of them: "FALHOU a/b.bin: HTTP
  // 404: gone" gives "a/b.bin" and "HTTP 404: gone".
  std::size_t colon = logLine.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(logLine.substr(0, colon)), std::string(logLine.substr(colon + 2))};
}

}  // namespace vellmar::store
