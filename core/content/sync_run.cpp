/*
 * Brings a folder on disk to the state a manifest describes: it compares listed lengths and
 * recorded hashes with the manifest, fetches what differs, deletes what left the manifest and
 * records the outcome. Run drives the steps in a fixed order, and they pass their findings on
 * through m_state (the record), m_sizes (the listing), m_plan (what to fetch) and m_result.
 * Hashing, delta planning and folder making give each worker a slot of its own and merge on the
 * calling thread. Downloads instead share the record and the path lists under locks and the
 * counters as atomics, so m_plan must be finished before they start.
 */
#include "content/sync_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/case_fold.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/block_signature.h"
#include "content/delta_fetcher.h"
#include "content/folder_size_cache.h"
#include "content/windows_names.h"
#include "platform/directory_listing.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/free_space.h"
#include "platform/letter_case.h"
#include "platform/memory_hint.h"
#include "platform/system_info.h"

namespace vellmar {

namespace {

/// Folders listed at a time for the lengths of the files in them. More than the cores: a listing
/// waits for the disk when the folders are not in memory.
constexpr int kFolderListers = 16;
constexpr int kFolderMakers = 16;
// CountPartial looks for a path followed by this marker and the first 12 hex digits of the
// expected hash. The cleanup needs just the marker, anywhere in a file name.
constexpr std::string_view kTempMarker = ".zd-tmp-";

/// Progress records handed out while bytes arrive, at most this often; a verified file always gets one.
constexpr std::int64_t kBytesReportEveryMs = 100;

/// The names of a "/" separated path, from the top.
std::vector<std::string_view> NamesOf(std::string_view path) {
  std::vector<std::string_view> names;
  // The bound is inclusive so that the name after the last "/" is taken even when empty: "a/b"
  // gives "a" and "b", "a/" gives "a" and "", and an empty path gives one empty name. After the
  // last name, end is the size, so start passes it and the loop stops.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

// Members are initialized in the order the class declares them, and this relies on it: m_filtered
// must exist before m_manifest can refer into it, and m_state is built from m_manifest's table.
// The folder is made absolute at once, so a later change of the working directory does not move
// the run.
SyncRun::SyncRun(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options, const LogSink& log,
                 const std::stop_token& cancel)
    : m_http(http),
      m_filtered(WithoutPlayerPaths(manifest, options, log)),
      m_manifest(m_filtered ? *m_filtered : manifest),
      m_options(options),
      m_log(log),
      m_cancel(cancel),
      m_dir(std::filesystem::absolute(options.Dir)),
      m_base(StoreTransport::BaseUri(options.Url)),
      m_gate(options.Gate ? options.Gate : std::make_shared<RateGate>(options.RequestsPerSecond)),
      m_state(m_manifest.Files()) {}

// The order matters. Adopt adds the files whose hash differs to the plan, so deltas and totals
// come after it; EnsureSpace may throw, so it precedes the first state write; Collect fills the
// counts that WriteFinalState uses to choose its durability; DeleteStale edits the record, so it
// precedes that write too.
SyncResult SyncRun::Run() {
  m_result.Version = m_manifest.Version();
  m_result.Files = static_cast<std::int32_t>(m_manifest.Files().size());
  m_result.TotalBytes = m_manifest.TotalBytes();
  m_log("manifest " + m_result.Version + ": " + std::to_string(m_result.Files) + " arquivos, " +
        Mb(m_result.TotalBytes));
  // A name Windows cannot hold fails the same way on every run, so it is refused before the folder
  // is touched rather than left to fail file by file.
  if (m_options.Names == FolderNameRules::Windows) WindowsNames::Require(m_manifest.Files());
  platform::CreateDirectories(m_dir);
  m_ignoresCase = IgnoresCase();
  ReadStateBesideListing();
  FollowLetterCase();
  std::vector<std::string> adopt = Classify();
  Adopt(adopt);
  PrepareDeltas();
  Plan();
  EnsureSpace();
  MarkUnfinished();
  DownloadAll();
  Collect();
  DeleteStale();
  WriteFinalState();
  // Thrown only after the state is written, so the files that did arrive are on record and the
  // next run fetches just the rest.
  if (m_tally.Failed > 0) throw SyncException(FailureMessage(), m_result);
  Report("done");
  m_log(fmt::format("pronto: {}, {} arquivos, {} baixados ({}), {} adotados, {} apagados, {} s", m_result.Version,
                    m_result.Files, m_result.Fetched, Mb(m_result.DownloadedBytes), m_result.Adopted, m_result.Deleted,
                    WithOneDecimal(ElapsedMs() / 1000.0)));
  return m_result;
}

std::optional<AssetManifest> SyncRun::WithoutPlayerPaths(const AssetManifest& manifest, const SyncOptions& options,
                                                         const LogSink& log) {
  if (!options.IsPlayerPath) return std::nullopt;
  ManifestTable::Builder files;
  std::size_t removed = 0;
  for (const auto& [path, entry] : manifest.Files()) {
    if (options.IsPlayerPath(path)) {
      ++removed;
    } else {
      files.Add(path, entry);
    }
  }
  if (removed == 0) return std::nullopt;
  log(std::to_string(removed) + " caminhos do jogador no manifest: ignorados");
  return AssetManifest(manifest.Version(), manifest.Created(), std::move(files).Build());
}

std::filesystem::path SyncRun::FileOf(const std::string& path) const { return m_dir / PathFromUtf8(path); }

void SyncRun::WriteFinalState() {
  // A run with failures always goes on to the write, and its text then carries no version, so the
  // next run cannot take the folder for complete.
  if (m_tally.Failed == 0 && m_state.StoredComplete && !m_state.Changed) return;
  // A run that neither fetched nor adopted a file records nothing that was not durable already.
  InstallState::WriteText(
      m_dir, m_state.Files.Text(m_tally.Failed == 0 ? std::optional(m_result.Version) : std::nullopt),
      m_result.Fetched == 0 && m_result.Adopted == 0 ? StateDurability::AlreadyDurable : StateDurability::FlushFirst);
}

void SyncRun::LoadState() {
  std::optional<InstallState::Header> stored = m_state.Files.Load(m_dir);
  // Counted before the player's and foreign paths are dropped below, so the log tells what the
  // state file held.
  std::size_t storedCount = m_state.Files.size();
  // A state without a version compares unequal to any version, so a partial state never counts as
  // complete.
  m_state.StoredComplete = stored && stored->Version == m_result.Version;
  if (m_options.IsPlayerPath &&
      m_state.Files.EraseIf([&](std::string_view path) { return m_options.IsPlayerPath(path); }) > 0)
    m_state.Changed = true;
  // This drops the records, not the files. Once a path is out of the record it no longer shows up
  // as a recorded file that left the manifest.
  if (!m_options.ForeignFolders.empty() &&
      m_state.Files.EraseIf([&](std::string_view path) { return IsForeign(path); }) > 0)
    m_state.Changed = true;
  m_state.StoredVersioned = stored && stored->Version.has_value();
  if (!stored) {
    m_log("estado: nenhum");
  } else if (m_state.StoredComplete) {
    m_log("estado: " + m_result.Version + " já instalada, conferindo os arquivos");
  } else {
    m_log("estado: " + std::to_string(storedCount) + " arquivos de " +
          stored->Version.value_or("uma sincronização parcial"));
  }
}

// The two sides touch different members, m_state here and m_sizes on the thread, so they need no
// lock. An exception leaving a thread's function would end the process, so the listing's error is
// carried over by hand.
void SyncRun::ReadStateBesideListing() {
  std::exception_ptr listingError;
  std::thread listing([&] {
    try {
      ListFolders(m_options.Survey.get());
    } catch (...) {
      listingError = std::current_exception();
    }
  });
  try {
    LoadState();
  } catch (...) {
    // Destroying a thread that is still joinable ends the process, so the listing is waited for
    // before the error goes on. If both sides fail, the state's error is the one reported.
    listing.join();
    throw;
  }
  listing.join();
  if (listingError) std::rethrow_exception(listingError);
}

void SyncRun::ListFolders(FolderSurvey* survey) {
  std::vector<std::string_view> paths;
  paths.reserve(m_manifest.Files().size());
  for (const auto& item : m_manifest.Files()) paths.push_back(item.Path);
  m_sizes.reset();
  m_sizes.emplace(m_dir, paths, kFolderListers, m_cancel, survey);
}

bool SyncRun::IgnoresCase() const {
  switch (m_options.Case) {
    case FolderCase::Exact: return false;
    case FolderCase::Ignored: return true;
    case FolderCase::Probe: break;
  }
  return platform::IgnoresLetterCase(m_dir);
}

void SyncRun::FollowLetterCase() {
  if (!m_ignoresCase) return;
  std::vector<std::string> unlisted = m_state.Files.Unlisted();
  if (unlisted.empty()) return;
  std::unordered_map<std::string, std::string> byFolded;
  for (auto& path : unlisted) {
    // The key is computed before the path is moved from, since std::move alone moves nothing. When
    // two recorded paths fold to the same key the first one stays; the other remains in the record
    // for ForgetCaseTwins.
    if (AssetManifest::IsSafePath(path) && !IsForeign(path)) byFolded.emplace(CaseFold(path), std::move(path));
  }
  std::unordered_set<std::string> renamedFolders;
  std::int32_t renamed = 0;
  const ManifestTable& entries = m_manifest.Files();
  for (std::size_t i = 0; i < entries.size() && !byFolded.empty(); ++i) {
    std::string path(entries[i].Path);
    // A manifest path that has a record of its own needs no rename, even if a twin in another case
    // is recorded too.
    if (m_state.Files.MatchOf(i) != RecordedFiles::Match::None) continue;
    auto old = byFolded.find(CaseFold(path));
    if (old == byFolded.end()) continue;
    if (RenameToCase(old->second, path, renamedFolders)) {
      // With "Maps/City.dat" recorded and "maps/city.dat" in the manifest, the disk name changes
      // first and the record follows, so Classify finds the file under its new path without
      // hashing it.
      m_state.Files.Move(old->second, path);
      m_state.Changed = true;
      ++renamed;
    }
    // Dropped whether or not the rename worked, so a recorded file is tried once, and the loop can
    // end as soon as none is left.
    byFolded.erase(old);
  }
  if (renamed > 0) {
    m_log("renomeados " + std::to_string(renamed) + " arquivos que mudaram só em maiúsculas e minúsculas");
  }
  // The listing holds the names as they were, and so does the survey; a folder renamed for a file
  // that then could not be renamed counts too.
  if (renamed > 0 || !renamedFolders.empty()) ListFolders(nullptr);
}

bool SyncRun::RenameToCase(const std::string& from, const std::string& to, std::unordered_set<std::string>& renamed) {
  // Case folding keeps the "/" of a path but not always the length of a name, so the two paths are
  // compared a name at a time. Folders go first, from the top, so that each rename finds its parent
  // under its new name already.
  const std::vector<std::string_view> oldNames = NamesOf(from);
  const std::vector<std::string_view> newNames = NamesOf(to);
  if (oldNames.size() != newNames.size()) return false;
  std::string done;
  for (std::size_t i = 0; i < newNames.size(); ++i) {
    std::string parent = done.empty() ? std::string() : done + "/";
    std::string prefix = parent + std::string(newNames[i]);
    bool folder = i + 1 < newNames.size();
    // From "Maps/A.dat" to "maps/a.dat", the first round renames "Maps" to "maps" and the second
    // renames "maps/A.dat" to "maps/a.dat". For the next file of that folder the first step is
    // skipped, because its old name is gone.
    if (oldNames[i] != newNames[i] && !(folder && renamed.contains(prefix))) {
      try {
        platform::RenameLetterCase(FileOf(parent + std::string(oldNames[i])), FileOf(prefix));
      } catch (const std::exception& error) {
        // Cancellation arrives as an exception as well; it has to leave the run instead of being
        // logged as a rename that failed.
        if (IsCancellation(error)) throw;
        m_log("falha ao renomear " + from + ": " + ErrorText(error));
        return false;
      }
      if (folder) renamed.insert(prefix);
    }
    done = std::move(prefix);
  }
  return true;
}

// No content is read here; length and record decide. The right length with a matching record is
// unchanged, with no record it is left for Adopt to hash, and with a differing record it is
// fetched without hashing.
std::vector<std::string> SyncRun::Classify() {
  const ManifestTable& entries = m_manifest.Files();
  // The listing was the only file system work; the verdicts only read it and the recorded files,
  // which one thread does faster than workers would start.
  std::vector<std::string> adopt;
  FolderSizeCache::Reader sizes(*m_sizes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [path, entry] = entries[i];
    std::optional<std::int64_t> length = sizes.SizeOf(path);
    RecordedFiles::Match recorded = m_state.Files.MatchOf(i);
    // Tested before the record, so a file that was deleted or cut short is fetched again even
    // though its recorded hash still matches: for an entry of 100 bytes, both a missing file and
    // one of 90 bytes end here.
    if (!length || *length != entry.Size) {
      CountPartial(path, entry);
      m_plan.Paths.emplace_back(path);
    } else if (recorded == RecordedFiles::Match::Same) {
      ++m_result.Unchanged;
    } else if (recorded == RecordedFiles::Match::None) {
      adopt.emplace_back(path);
    } else {
      m_plan.Paths.emplace_back(path);
    }
  }
  return adopt;
}

void SyncRun::Adopt(const std::vector<std::string>& adopt) {
  if (adopt.empty()) return;
  m_log("adotando: hash de " + std::to_string(adopt.size()) + " arquivos locais sem estado");
  // The SHA-256 of each file that matches its entry, empty for the others.
  std::vector<std::string> matches(adopt.size());
  // Hashing is bound by the processor: one hasher per usable core, fewer would idle cores and
  // more would only take turns.
  ParallelFor(adopt.size(), platform::UsableProcessors(), m_cancel, [&](std::size_t i, const std::stop_token& token) {
    try {
      std::string sha = ObjectDownloader::HashFileAsync(FileOf(adopt[i]), token);
      if (sha == Entry(adopt[i]).Sha256) matches[i] = std::move(sha);
    } catch (const std::exception& error) {
      if (IsCancellation(error)) throw;
    }
  });
  for (std::size_t i = 0; i < adopt.size(); ++i) {
    if (!matches[i].empty()) {
      m_state.Files.Set(adopt[i], matches[i]);
      m_state.Changed = true;
      ++m_result.Adopted;
    } else {
      m_plan.Paths.push_back(adopt[i]);
    }
  }
}

const ManifestEntry& SyncRun::Entry(const std::string& path) const { return m_manifest.Files().At(path); }

void SyncRun::CountPartial(std::string_view path, const ManifestEntry& entry) {
  // The expected hash is part of the name, so what is left of another version of the file is not
  // counted. For an entry of 1000 bytes, a temporary file of 400 counts as 400 and one of 1200 as
  // 0.
  std::optional<std::int64_t> length =
      m_sizes->SizeOf(std::string(path) + std::string(kTempMarker) + entry.Sha256.Hex().substr(0, 12));
  if (!length) return;
  m_plan.Partial.emplace(path, *length <= entry.Size ? *length : 0);
}

void SyncRun::EnsureSpace() {
  // At least one, so a concurrency of zero or less in the options still downloads.
  m_downloaders = std::max(m_options.Concurrency, 1);
  if (m_plan.Paths.empty()) return;
  const std::vector<PlannedWrite> writes = PlannedWrites();
  const std::optional<std::int64_t> free = platform::FreeSpace(m_dir);
  const std::int32_t fitting = SyncSpace::FittingConcurrency(writes, m_downloaders, free);
  if (fitting > 0 && fitting < m_downloaders) {
    m_log(fmt::format("pouco espaço livre ({}): {} downloads de cada vez", Mb(*free), fitting));
  }
  if (fitting > 0) {
    m_downloaders = fitting;
    return;
  }
  // Worked out for one download at a time, the least demanding way to carry out the plan, so the
  // message does not ask for room that only parallel downloads would need.
  std::optional<SpaceShortage> shortage = SyncSpace::ShortageOf(writes, 1, free);
  throw SyncException("espaço insuficiente em " + PathToUtf8(m_dir) + ": a sincronização precisa de " +
                          Mb(shortage->NeededBytes) + " e há " + Mb(shortage->FreeBytes) + " livres",
                      m_result, *shortage);
}

std::vector<PlannedWrite> SyncRun::PlannedWrites() const {
  std::vector<PlannedWrite> writes;
  writes.reserve(m_plan.Paths.size());
  for (const auto& path : m_plan.Paths) {
    auto partial = m_plan.Partial.find(path);
    // A file of 1000 bytes with an old copy of 800 and 400 bytes in its temporary file becomes
    // 1000, 800 and 400; what does not exist counts as 0. Size is the full length for a delta as
    // well, since the smaller FetchBytes says what is transferred and not how long the file is.
    writes.push_back({.Size = Entry(path).Size,
                      .Existing = m_sizes->SizeOf(path).value_or(0),
                      .Partial = partial != m_plan.Partial.end() ? partial->second : 0});
  }
  return writes;
}

void SyncRun::MarkUnfinished() {
  if (!m_plan.Paths.empty()) m_state.Changed = true;
  // A stored state without a version already claims no finished folder, and with nothing to fetch
  // the claim may stand, so both cases save a write.
  if (m_plan.Paths.empty() || !m_state.StoredVersioned) return;
  InstallState::WriteText(m_dir, m_state.Files.Text(std::nullopt),
                          m_result.Adopted == 0 ? StateDurability::AlreadyDurable : StateDurability::FlushFirst);
}

bool SyncRun::IsForeign(std::string_view path) const {
  return std::any_of(m_options.ForeignFolders.begin(), m_options.ForeignFolders.end(), [&](const std::string& f) {
    // The length test also guards the index after it. With the folder "mods", "Mods/a.pak" is
    // foreign, "mods2/a.pak" is not because "2" stands where the "/" must be, and "mods" alone is
    // not because nothing follows it.
    return path.size() > f.size() && path[f.size()] == '/' && EqualsIgnoreCase(path.substr(0, f.size()), f);
  });
}

void SyncRun::Plan() {
  // Classify and Adopt both append to the list, so it is in no useful order until now.
  std::sort(m_plan.Paths.begin(), m_plan.Paths.end(),
            [](const std::string& a, const std::string& b) { return AssetManifest::ComparePaths(a, b) < 0; });
  for (const auto& path : m_plan.Paths) {
    auto delta = m_plan.Deltas.find(path);
    // A delta counts what it will transfer, a plain download its whole length: a file of 1000
    // bytes with a delta of 200 and a plain one of 500 add up to 700.
    m_result.FetchBytes += delta != m_plan.Deltas.end() ? delta->second.FetchBytes() : Entry(path).Size;
  }
  m_result.ToFetch = static_cast<std::int32_t>(m_plan.Paths.size());
  m_log("plano: " + std::to_string(m_result.Unchanged) + " sem mudança, " + std::to_string(m_result.Adopted) +
        " adotados, " + std::to_string(m_result.ToFetch) + " para baixar (" + Mb(m_result.FetchBytes) + ")");
  Report("plan");
}

std::string SyncRun::UrlOf(const std::string& path) const {
  // With a channel the key comes from the content's hash, so paths with equal content share one
  // object; without one it comes from the path.
  return m_base +
         (m_options.Channel ? AssetChannel::ObjectKey(Entry(path).Sha256.Hex()) : AssetManifest::FlatKey(path));
}

void SyncRun::DownloadAll() {
  // Restarted here, before any worker reads it, so that the rate leaves out the time spent listing
  // and hashing. The seconds in the closing log line count from this point too.
  m_pacing.Start = Clock::now();
  MakeFolders();
  try {
    ParallelFor(m_plan.Paths.size(), m_downloaders, m_cancel,
                [&](std::size_t i, const std::stop_token& token) { DownloadOne(m_plan.Paths[i], token); });
  } catch (const std::exception& error) {
    bool diskFailed = KindOf(error) == ErrorKind::LocalDisk;
    // Other errors pass straight through without a save.
    if (m_cancel.stop_requested() || diskFailed) {
      if (diskFailed) m_log("parado: " + ErrorText(error));
      try {
        InstallState::WriteText(m_dir, UnfinishedText());
      } catch (const std::exception& saveError) {
        // A save that fails is never thrown, because it would take the place of the error that
        // stopped the downloads.
        if (diskFailed) m_log("falha ao salvar o estado: " + ErrorText(saveError));
      }
    }
    throw;
  }
}

void SyncRun::MakeFolders() {
  std::vector<std::string_view> missing;
  std::unordered_set<std::string_view> seen;
  for (const auto& path : m_plan.Paths) {
    std::size_t slash = path.rfind('/');
    // A file at the top lies in m_dir, which Run has already created, and a folder found by the
    // listing needs no making.
    if (slash == std::string::npos || m_sizes->HasFolderOf(path)) continue;
    // This view points into a string of m_plan.Paths, and UnmadeFolders keeps such views until the
    // downloads end. The list must therefore not be sorted, extended or changed from here on.
    std::string_view folder(path.data(), slash);
    if (seen.insert(folder).second) missing.push_back(folder);
  }
  // Bytes rather than vector<bool>, which packs neighbours into shared bits: workers setting
  // adjacent flags at the same time would then race.
  std::vector<unsigned char> made(missing.size(), 0);
  ParallelFor(missing.size(), kFolderMakers, m_cancel, [&](std::size_t i, const std::stop_token&) {
    std::error_code error;
    platform::CreateDirectories(m_dir / PathFromUtf8(missing[i]), error);
    made[i] = !error;
  });
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (!made[i]) m_plan.UnmadeFolders.emplace(missing[i]);
  }
}

ObjectDownloader::Place SyncRun::KnownPlaceOf(const std::string& path) const {
  std::size_t slash = path.rfind('/');
  bool folderReady = slash == std::string::npos || !m_plan.UnmadeFolders.contains(std::string_view(path.data(), slash));
  return folderReady && !m_plan.Partial.contains(path) ? ObjectDownloader::Place::ReadyNoPartial
                                                       : ObjectDownloader::Place::Unknown;
}

void SyncRun::DownloadOne(const std::string& path, const std::stop_token& token) {
  const ManifestEntry& entry = Entry(path);
  {
    // The record goes before the file can change and returns only after a successful download. A
    // save made by another thread in between thus leaves the path out, and after an interruption
    // the next run checks the file instead of trusting an old hash.
    std::lock_guard lock(m_state.Lock);
    m_state.Files.Erase(path);
  }
  // A retry may find what the failed attempt left, so only the first attempt trusts the plan.
  ObjectDownloader::Place place = KnownPlaceOf(path);
  try {
    // A delta that failed may have left a temporary file for the plain download to resume.
    if (m_plan.Deltas.contains(path)) place = ObjectDownloader::Place::Unknown;
    if (!TryDelta(path, entry, token))
      StoreTransport::WithRetry(
          [&] {
            ObjectDownloader::Download(
                m_http, *m_gate, UrlOf(path), path, entry, FileOf(path),
                [this](std::int64_t bytes) {
                  m_tally.Downloaded += bytes;
                  ReportBytes();
                },
                token, ObjectDownloader::WriteOut::Start, std::exchange(place, ObjectDownloader::Place::Unknown));
            return true;
          },
          m_options.Retries, m_options.RetryDelayMs,
          [&](const std::exception& error, std::int32_t n) {
            m_log("tentativa " + std::to_string(n) + "/" + std::to_string(m_options.Retries) + " " + path + ": " +
                  ErrorText(error));
          },
          token);
  } catch (const std::exception& error) {
    // The token also stops this download when another one found the disk unusable.
    if (token.stop_requested() || KindOf(error) == ErrorKind::LocalDisk) throw;
    // Any other failure stays with this file: it is counted, its record stays erased, and the
    // worker goes on to the next path. Run throws once the others are done.
    ++m_tally.Failed;
    {
      std::lock_guard lock(m_tally.Lock);
      m_tally.FailedPaths.push_back(path);
      if (m_tally.FirstRefusal == FileRefusal::None) m_tally.FirstRefusal = FileRefusalOf(error);
    }
    m_log("FALHOU " + path + ": " + ErrorText(error));
    return;
  }
  {
    std::lock_guard lock(m_state.Lock);
    m_state.Files.Set(path, entry.Sha256.Hex());
  }
  // Counted after the record is set, so the save that may follow below already includes this file.
  ++m_tally.Fetched;
  {
    std::lock_guard lock(m_tally.Lock);
    m_tally.FetchedPaths.push_back(path);
  }
  Progress(false);
  Report("download");
  MaybeSave();
}

void SyncRun::PrepareDeltas() {
  // Both the signature and the new content are found by hash, which only a channel provides.
  if (m_options.DeltaMinBytes <= 0 || !m_options.Channel) return;
  std::vector<std::string> candidates;
  for (const auto& path : m_plan.Paths) {
    const ManifestEntry& entry = Entry(path);
    std::error_code error;
    // A delta needs an older file to take blocks from, so a missing or empty one is left to the
    // plain download, as is a file too small to be worth a signature request.
    if (entry.Size < m_options.DeltaMinBytes || !platform::IsRegularFile(FileOf(path), error)) continue;
    if (platform::FileSize(FileOf(path), error) == 0 || error) continue;
    // A complete temporary file is placed by the plain download without a request.
    auto pending = platform::FileSize(ObjectDownloader::TempOf(FileOf(path), entry), error);
    if (!error && static_cast<std::int64_t>(pending) == entry.Size) continue;
    candidates.push_back(path);
  }
  if (candidates.empty()) return;
  std::vector<std::optional<DeltaPlan>> plans(candidates.size());
  ParallelFor(candidates.size(), platform::UsableProcessors(), m_cancel,
              [&](std::size_t i, const std::stop_token& token) {
                const ManifestEntry& entry = Entry(candidates[i]);
                try {
                  // The signature describes the new content and is fetched by its hash; the plan
                  // then comes from scanning the old file against it. An error in either leaves
                  // the slot empty, which means a plain download.
                  BlockSignature signature = DeltaFetcher::FetchSignature(
                      m_http, *m_gate, m_base + BlockSignature::KeyOf(entry.Sha256.Hex()), entry, token);
                  plans[i] = DeltaFetcher::PlanFor(signature, entry, FileOf(candidates[i]), token);
                } catch (const std::exception& error) {
                  if (IsCancellation(error)) throw;
                }
              });
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Nothing adds to or removes from this map afterwards, so the download workers can search it
    // without a lock.
    if (plans[i]) m_plan.Deltas.emplace(candidates[i], std::move(*plans[i]));
  }
}

bool SyncRun::TryDelta(const std::string& path, const ManifestEntry& entry, const std::stop_token& token) {
  auto delta = m_plan.Deltas.find(path);
  if (delta == m_plan.Deltas.end()) return false;
  try {
    std::int64_t fetched = DeltaFetcher::Fetch(
        m_http, *m_gate, UrlOf(path), path, entry, FileOf(path), delta->second,
        [this](std::int64_t bytes) {
          m_tally.Downloaded += bytes;
          ReportBytes();
        },
        token);
    m_log("delta " + path + ": " + Mb(fetched) + " de " + Mb(entry.Size));
    return true;
  } catch (const std::exception& error) {
    // Cancellation and an unusable disk would stop the plain download as well, so they go on to
    // the caller. Whatever else went wrong with the delta, the plain download may still succeed.
    if (token.stop_requested() || IsCancellation(error) || KindOf(error) == ErrorKind::LocalDisk) throw;
    return false;
  }
}

std::string SyncRun::UnfinishedText() {
  // The lock covers only the making of the text. The callers write it to disk afterwards, so other
  // downloads do not wait for that write.
  std::lock_guard lock(m_state.Lock);
  return m_state.Files.Text(std::nullopt);
}

std::int64_t SyncRun::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_pacing.Start).count();
}

void SyncRun::Progress(bool final) {
  std::int64_t now = ElapsedMs();
  std::int64_t last = m_pacing.LastProgress.load();
  // Several threads may find the interval over at once, and the exchange lets one of them through.
  // If two read 1000 as the last time and the first sets 6000, the second's comparison with 1000
  // fails and it returns without a line.
  if (!final && (now - last < m_options.ProgressEveryMs || !m_pacing.LastProgress.compare_exchange_strong(last, now))) {
    return;
  }
  m_pacing.LastProgress = now;
  std::int64_t downloaded = m_tally.Downloaded.load();
  // The floor avoids a division by zero in the first millisecond. 5000000 bytes after 2000 ms give
  // 2500000 per second.
  auto rate = static_cast<std::int64_t>(static_cast<double>(downloaded) / std::max(0.001, now / 1000.0));
  std::string line = "progresso: " + std::to_string(m_tally.Fetched.load()) + "/" + std::to_string(m_result.ToFetch) +
                     " arquivos, " + Mb(downloaded) + "/" + Mb(m_result.FetchBytes) + ", " + Mb(rate) + "/s";
  if (int failed = m_tally.Failed.load(); failed > 0) line += ", " + std::to_string(failed) + " falharam";
  m_log(line);
}

void SyncRun::Report(const std::string& phase) {
  if (!m_options.OnProgress) return;
  // Failed files count as done, so the count reaches ToFetch even in a run with failures.
  // Downloads call this from their own threads without a lock, so OnProgress has to bear calls at
  // the same time.
  m_options.OnProgress(SyncProgress{phase, m_result.Version, m_result.ToFetch, m_tally.Fetched + m_tally.Failed,
                                    m_tally.Failed, m_result.FetchBytes, m_tally.Downloaded.load()});
}

void SyncRun::ReportBytes() {
  if (!m_options.OnProgress) return;
  std::int64_t now = ElapsedMs();
  std::int64_t last = m_pacing.LastBytesReport.load();
  // One thread per interval gets through, by the same exchange as in Progress: chunks 40 and 90 ms
  // after the last record give none, one at 100 ms does.
  if (now - last < kBytesReportEveryMs || !m_pacing.LastBytesReport.compare_exchange_strong(last, now)) return;
  Report("download");
}

void SyncRun::MaybeSave() {
  std::int64_t now = ElapsedMs();
  // The time is tested first because the exchange sets the flag: a thread that came too early must
  // not set it, as it returns without clearing it. A thread that finds the flag set leaves the
  // save to the one already at it.
  if (now - m_pacing.LastSave.load() < m_options.SaveEveryMs || m_pacing.Saving.exchange(true)) return;
  // Set before the write, so a save that fails also waits a full interval before the next attempt.
  m_pacing.LastSave = now;
  try {
    InstallState::WriteText(m_dir, UnfinishedText());
  } catch (const std::exception& error) {
    m_log("falha ao salvar o estado: " + ErrorText(error));
  }
  // The text was made and freed on whichever download thread got here, in that thread's own heap
  // arena, which would keep it resident; the next save lands in another arena. Without handing it
  // back, the run's peak grows with the number of saves.
  platform::ReturnFreedMemory();
  m_pacing.Saving = false;
}

// The workers have finished by now, so the tally is read without its lock. They add paths in the
// order they finish, which differs from run to run; sorting makes the result repeatable.
void SyncRun::Collect() {
  m_result.Fetched = m_tally.Fetched;
  m_result.Failed = m_tally.Failed;
  m_result.DownloadedBytes = m_tally.Downloaded;
  m_result.FetchedPaths = m_tally.FetchedPaths;
  m_result.FailedRefusal = m_tally.FirstRefusal;
  std::sort(m_result.FetchedPaths.begin(), m_result.FetchedPaths.end(),
            [](const std::string& a, const std::string& b) { return AssetManifest::ComparePaths(a, b) < 0; });
  if (!m_plan.Paths.empty()) Progress(true);
}

std::vector<std::string> SyncRun::StalePaths() const {
  std::vector<std::string> paths = m_state.Files.Unlisted();
  // After a failure the temporary files stay, as the next run may resume them.
  if (m_tally.Failed == 0) AddTemporaryFiles(paths);
  std::erase_if(paths, [&](const std::string& path) {
    // Recorded paths come from a file on disk and are about to be deleted, so one that is not a
    // safe path inside the folder must not get through.
    return !AssetManifest::IsSafePath(path) || (m_options.IsPlayerPath && m_options.IsPlayerPath(path)) ||
           IsForeign(path);
  });
  return paths;
}

void SyncRun::AddTemporaryFiles(std::vector<std::string>& paths) const {
  bool topLevelOnly = m_state.StoredComplete && m_plan.Paths.empty();
  // A level of the tree at a time, its folders listed in parallel: a game of a thousand folders is
  // listed in a fraction of the time one thread would take, and the run waits for it at its end.
  std::vector<std::filesystem::path> level{m_dir};
  while (!level.empty()) {
    std::vector<std::vector<std::filesystem::path>> below(level.size());
    std::vector<std::vector<std::string>> found(level.size());
    // The empty token means a cancellation does not cut this walk short. Each folder has its own
    // slots, which are joined below; with topLevelOnly no subfolder is collected, so the loop ends
    // after one round.
    ParallelFor(level.size(), platform::UsableProcessors(), {}, [&](std::size_t i, const std::stop_token&) {
      ListTemporaryFiles(level[i], topLevelOnly ? nullptr : &below[i], found[i]);
    });
    level.clear();
    for (std::size_t i = 0; i < below.size(); ++i) {
      std::move(below[i].begin(), below[i].end(), std::back_inserter(level));
      std::move(found[i].begin(), found[i].end(), std::back_inserter(paths));
    }
  }
}

void SyncRun::ListTemporaryFiles(const std::filesystem::path& dir, std::vector<std::filesystem::path>* below,
                                 std::vector<std::string>& paths) const {
  std::error_code error;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(dir, error, platform::ListSizes::Skip)) {
    if (entry.Type == platform::EntryType::Directory) {
      // Stopping at a foreign folder keeps the walk out of everything beneath it.
      if (below && !IsForeignFolder(entry.Path)) below->push_back(entry.Path);
      continue;
    }
    if (entry.Type != platform::EntryType::File) continue;
    if (PathToUtf8(entry.Path.filename()).find(kTempMarker) == std::string::npos) continue;
    std::string relative = RelativeOf(entry.Path);
    if (!m_manifest.Files().Contains(relative)) paths.push_back(std::move(relative));
  }
}

std::string SyncRun::RelativeOf(const std::filesystem::path& full) const {
  // Expects a path under m_dir and gives it the form the manifest uses: with m_dir "C:\game",
  // "C:\game\maps\a.dat" becomes "maps/a.dat".
  std::string relative = PathToUtf8(full.lexically_relative(m_dir));
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

bool SyncRun::IsForeignFolder(const std::filesystem::path& full) const {
  if (m_options.ForeignFolders.empty()) return false;
  std::string relative = RelativeOf(full);
  return std::any_of(m_options.ForeignFolders.begin(), m_options.ForeignFolders.end(),
                     [&](const std::string& f) { return EqualsIgnoreCase(relative, f); });
}

void SyncRun::DeleteStale() {
  std::vector<std::string> paths = StalePaths();
  // Has to run before the first removal, since a twin in the list names a file that must stay.
  ForgetCaseTwins(paths);
  for (const auto& path : paths) {
    try {
      platform::RemoveFile(FileOf(path));
    } catch (const std::exception& error) {
      m_log("falha ao apagar " + path + ": " + ErrorText(error));
      // The record of a file that could not be deleted is kept, so the next run finds it unlisted
      // and tries again.
      continue;
    }
    // Temporary files are cleared away without being counted as files that left the manifest.
    if (path.find(kTempMarker) == std::string::npos) ++m_result.Deleted;
    if (m_state.Files.Erase(path)) m_state.Changed = true;
  }
  AssetSync::RemoveEmptyParents(m_dir, paths);
  if (m_result.Deleted > 0) {
    m_log("apagados " + std::to_string(m_result.Deleted) + " arquivos que saíram do manifest");
  }
}

void SyncRun::ForgetCaseTwins(std::vector<std::string>& stale) {
  if (!m_ignoresCase || stale.empty()) return;
  std::unordered_set<std::string> listed;
  listed.reserve(m_manifest.Files().size());
  for (const auto& item : m_manifest.Files()) listed.insert(CaseFold(item.Path));
  std::erase_if(stale, [&](const std::string& path) {
    // With "Data/A.bin" recorded and "data/a.bin" listed, both fold to the same key and name one
    // file on this disk, so only the outdated record goes.
    if (!listed.contains(CaseFold(path))) return false;
    if (m_state.Files.Erase(path)) m_state.Changed = true;
    return true;
  });
}

std::string SyncRun::FailureMessage() const {
  std::vector<std::string> first(m_tally.FailedPaths.begin(),
                                 m_tally.FailedPaths.begin() + std::min<std::size_t>(5, m_tally.FailedPaths.size()));
  return std::to_string(m_result.Failed) + " arquivos falharam (primeiros: " + Join(first, ", ") +
         "); estado salvo, a próxima rodada continua";
}

}  // namespace vellmar
