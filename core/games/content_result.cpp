/*
 * Names content steps and outcomes, reads the details an error carries about a failed sync run,
 * and adapts an installer's optional callbacks for that run. The error readers first look for a
 * SyncException and use what it carries; any other error gives 0, no figures, or a refusal read
 * from the error itself. The sink methods test their callback at each call, so callers may report
 * without checking what is set.
 */
#include "games/content_result.h"

#include <fmt/format.h>

#include "base/text.h"

namespace vellmar {

std::string_view NameOf(ContentStep step) {
  switch (step) {
    case ContentStep::Game: return "Game";
    case ContentStep::Assets: return "Assets";
  }
  return "?";
}

std::string_view NameOf(ContentOutcome outcome) {
  switch (outcome) {
    case ContentOutcome::Done: return "Done";
    case ContentOutcome::Failed: return "Failed";
    case ContentOutcome::OfflineInstalled: return "OfflineInstalled";
    case ContentOutcome::ListFailed: return "ListFailed";
    case ContentOutcome::Dev: return "Dev";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, ContentStep step) { return out << NameOf(step); }

std::ostream& operator<<(std::ostream& out, ContentOutcome outcome) { return out << NameOf(outcome); }

std::string ContentResult::ToString() const {
  return fmt::format(
      "ContentResult {{ Outcome = {}, Step = {}, Version = {}, Downloaded = {}, Error = {}, GameVersion = {}, "
      "FailedFiles = {}, Shortage = {}, Refusal = {} }}",
      NameOf(Outcome), NameOf(Step), Version, Downloaded, Error, GameVersion, FailedFiles,
      Shortage ? fmt::format("{} of {} free", Shortage->NeededBytes, Shortage->FreeBytes) : "none", NameOf(Refusal));
}

std::int32_t ContentResult::FailedFilesOf(const std::exception& error) {
  // Casting the pointer gives null for any other error type, where casting the reference would
  // throw.
  auto* sync = dynamic_cast<const SyncException*>(&error);
  return sync ? sync->Result().Failed : 0;
}

FileRefusal ContentResult::RefusalOf(const std::exception& error) {
  auto* sync = dynamic_cast<const SyncException*>(&error);
  return sync ? sync->Result().FailedRefusal : FileRefusalOf(error);
}

std::optional<SpaceShortage> ContentResult::ShortageOf(const std::exception& error) {
  auto* sync = dynamic_cast<const SyncException*>(&error);
  return sync ? sync->Shortage() : std::nullopt;
}

std::optional<std::string> ContentResult::FetchedList(const SyncResult& result) {
  constexpr std::size_t kMaxListed = 50;
  // 50 paths still make a list, 51 make none, which bounds the length of the line the caller logs.
  if (result.FetchedPaths.empty() || result.FetchedPaths.size() > kMaxListed) return std::nullopt;
  return Join(result.FetchedPaths, ", ");
}

void ContentSinks::Write(const std::string& line) const {
  if (Log) Log(line);
}

void ContentSinks::Started(ContentStep step) const {
  if (StepStarted) StepStarted(step);
}

void ContentSinks::Pacing(ContentStep step, double requestsPerSecond) const {
  if (Paced) Paced(step, requestsPerSecond);
}

LogSink ContentSinks::Prefixed(std::string prefix) const {
  // Log and the prefix are captured by value, not through `this`, so the returned sink stays valid
  // after this ContentSinks is gone.
  return [log = Log, prefix = std::move(prefix)](const std::string& line) {
    if (log) log(prefix + line);
  };
}

std::function<void(const SyncProgress&)> ContentSinks::Tagged(ContentStep step) const {
  // An empty OnProgress is copied too; the returned function is itself never empty and simply
  // drops the records.
  return [onProgress = OnProgress, step](const SyncProgress& progress) {
    if (onProgress) onProgress(step, progress);
  };
}

}  // namespace vellmar
