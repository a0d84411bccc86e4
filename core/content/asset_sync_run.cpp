// Sync runs of AssetSync: classify, adopt, plan, download, prune, record.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/block_signature.h"
#include "content/delta_fetcher.h"
#include "content/folder_size_cache.h"
#include "platform/directory_listing.h"
#include "platform/free_space.h"
#include "platform/system_info.h"

namespace vellmar {

std::string SyncProgress::ToString() const {
  return fmt::format(
      "SyncProgress {{ Phase = {}, Version = {}, ToFetch = {}, Fetched = {}, Failed = {}, FetchBytes = {}, "
      "DownloadedBytes = {} }}",
      Phase, Version, ToFetch, Fetched, Failed, FetchBytes, DownloadedBytes);
}

namespace {

constexpr int kClassifiers = 16;
constexpr std::string_view kTempMarker = ".zd-tmp-";

using Clock = std::chrono::steady_clock;

/// Progress records handed out while bytes arrive, at most this often; a verified file always gets one.
constexpr std::int64_t kBytesReportEveryMs = 100;

/// The run-wide data shared by the workers of one sync.
class SyncRun {
 public:
  SyncRun(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options, const LogSink& log,
          const std::stop_token& cancel)
      : m_http(http),
        m_manifest(WithoutPlayerPaths(manifest, options, log)),
        m_options(options),
        m_log(log),
        m_cancel(cancel),
        m_dir(std::filesystem::absolute(options.Dir)),
        m_base(AssetSync::BaseUri(options.Url)),
        m_gate(options.RequestsPerSecond) {}

  SyncResult Run() {
    m_result.Version = m_manifest.Version();
    m_result.Files = static_cast<std::int32_t>(m_manifest.Files().size());
    m_result.TotalBytes = m_manifest.TotalBytes();
    m_log("manifest " + m_result.Version + ": " + std::to_string(m_result.Files) + " arquivos, " +
          Mb(m_result.TotalBytes));
    std::filesystem::create_directories(m_dir);
    LoadState();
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
    if (m_failed > 0) throw SyncException(FailureMessage(), m_result);
    Report("done");
    m_log(fmt::format("pronto: {}, {} arquivos, {} baixados ({}), {} adotados, {} apagados, {} s", m_result.Version,
                      m_result.Files, m_result.Fetched, Mb(m_result.DownloadedBytes), m_result.Adopted,
                      m_result.Deleted, WithOneDecimal(ElapsedMs() / 1000.0)));
    return m_result;
  }

 private:
  static AssetManifest WithoutPlayerPaths(const AssetManifest& manifest, const SyncOptions& options,
                                          const LogSink& log) {
    if (!options.IsPlayerPath) return manifest;
    ManifestTable::Builder files;
    std::size_t removed = 0;
    for (const auto& [path, entry] : manifest.Files()) {
      if (options.IsPlayerPath(path)) {
        ++removed;
      } else {
        files.Add(path, entry);
      }
    }
    if (removed == 0) return manifest;
    log(std::to_string(removed) + " caminhos do jogador no manifest: ignorados");
    return AssetManifest(manifest.Version(), manifest.Created(), std::move(files).Build());
  }

  std::filesystem::path FileOf(const std::string& path) const { return m_dir / PathFromUtf8(path); }

  /// A run that found the stored state complete for this version and changed none of its entries
  /// leaves the file alone: rewriting it would only renew its time stamp, at the price of a flush.
  void WriteFinalState() {
    if (m_failed == 0 && m_storedComplete && !m_stateChanged) return;
    // A run that neither fetched nor adopted a file records nothing that was not durable already.
    AssetSync::WriteState(
        m_dir, m_failed == 0 ? std::optional(m_result.Version) : std::nullopt, m_state,
        m_result.Fetched == 0 && m_result.Adopted == 0 ? StateDurability::AlreadyDurable : StateDurability::FlushFirst);
  }

  void LoadState() {
    std::optional<InstallState> stored = AssetSync::ReadState(m_dir);
    std::size_t storedCount = stored ? stored->Files.size() : 0;
    if (stored) m_state = std::move(stored->Files);
    m_storedComplete = stored && stored->Version == m_result.Version;
    if (m_options.IsPlayerPath &&
        std::erase_if(m_state, [&](const auto& item) { return m_options.IsPlayerPath(item.first); }) > 0)
      m_stateChanged = true;
    if (!m_options.ForeignFolders.empty() &&
        std::erase_if(m_state, [&](const auto& item) { return IsForeign(item.first); }) > 0)
      m_stateChanged = true;
    m_storedVersioned = stored && stored->Version.has_value();
    if (!stored) {
      m_log("estado: nenhum");
    } else if (m_storedComplete) {
      m_log("estado: " + m_result.Version + " já instalada, conferindo os arquivos");
    } else {
      m_log("estado: " + std::to_string(storedCount) + " arquivos de " +
            stored->Version.value_or("uma sincronização parcial"));
    }
  }

  enum class Verdict : unsigned char { Unchanged, Adopt, Fetch };

  /// Sorts every manifest path into unchanged, to adopt and to fetch, reading only lengths (each
  /// folder listed once, see FolderSizeCache).
  std::vector<std::string> Classify() {
    const ManifestTable& entries = m_manifest.Files();
    std::vector<std::string_view> paths;
    paths.reserve(entries.size());
    for (const auto& item : entries) paths.push_back(item.Path);
    m_sizes.emplace(m_dir, paths, kClassifiers, m_cancel);
    std::vector<Verdict> verdicts(entries.size());
    ParallelFor(entries.size(), kClassifiers, m_cancel, [&](std::size_t i, const std::stop_token&) {
      const auto& [path, entry] = entries[i];
      std::optional<std::int64_t> length = m_sizes->SizeOf(path);
      if (!length || *length != entry.Size) {
        verdicts[i] = Verdict::Fetch;
        CountPartial(path, entry);
        return;
      }
      auto recorded = m_state.find(path);
      if (recorded == m_state.end()) {
        verdicts[i] = Verdict::Adopt;
      } else {
        verdicts[i] = recorded->second == entry.Sha256 ? Verdict::Unchanged : Verdict::Fetch;
      }
    });
    std::vector<std::string> adopt;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (verdicts[i] == Verdict::Unchanged) ++m_result.Unchanged;
      if (verdicts[i] == Verdict::Adopt) adopt.emplace_back(entries[i].Path);
      if (verdicts[i] == Verdict::Fetch) m_fetch.emplace_back(entries[i].Path);
    }
    return adopt;
  }

  /// Hashes files of the right length that the state does not know; matches join the state.
  void Adopt(const std::vector<std::string>& adopt) {
    if (adopt.empty()) return;
    m_log("adotando: hash de " + std::to_string(adopt.size()) + " arquivos locais sem estado");
    std::vector<unsigned char> matches(adopt.size(), 0);
    // Hashing is bound by the processor: one hasher per usable core, fewer would idle cores and
    // more would only take turns.
    ParallelFor(adopt.size(), platform::UsableProcessors(), m_cancel, [&](std::size_t i, const std::stop_token& token) {
      try {
        matches[i] = AssetSync::HashFileAsync(FileOf(adopt[i]), token) == Entry(adopt[i]).Sha256;
      } catch (const std::exception& error) {
        if (IsCancellation(error)) throw;
      }
    });
    for (std::size_t i = 0; i < adopt.size(); ++i) {
      if (matches[i]) {
        m_state[adopt[i]] = Entry(adopt[i]).Sha256.Hex();
        m_stateChanged = true;
        ++m_result.Adopted;
      } else {
        m_fetch.push_back(adopt[i]);
      }
    }
  }

  const ManifestEntry& Entry(const std::string& path) const { return m_manifest.Files().At(path); }

  /// Adds what an earlier attempt already wrote towards `path` (its resumable temporary file), and
  /// notes whether there is one at all.
  void CountPartial(std::string_view path, const ManifestEntry& entry) {
    std::optional<std::int64_t> length =
        m_sizes->SizeOf(std::string(path) + std::string(kTempMarker) + entry.Sha256.Hex().substr(0, 12));
    if (!length) return;
    if (*length <= entry.Size) m_partialBytes += *length;
    std::lock_guard lock(m_queueLock);
    m_partial.emplace(path);
  }

  /// Fails the run before any download when the folder's file system cannot take what the plan
  /// still has to write: waiting for each file to hit the full disk helps nobody.
  void EnsureSpace() {
    if (m_fetch.empty()) return;
    std::int64_t needed = m_writeBytes - m_partialBytes.load();
    std::optional<std::int64_t> free = platform::FreeSpace(m_dir);
    if (!free || needed <= *free) return;
    throw SyncException("espaço insuficiente em " + PathToUtf8(m_dir) + ": a sincronização precisa de " + Mb(needed) +
                            " e há " + Mb(*free) + " livres",
                        m_result, SpaceShortage{needed, *free});
  }

  /// A run about to download into a folder whose state names a version first drops that version, so
  /// that a run killed before its first save cannot leave temporary files behind a state that
  /// claims a finished folder (which the next run would not search for them).
  void MarkUnfinished() {
    if (!m_fetch.empty()) m_stateChanged = true;
    if (m_fetch.empty() || !m_storedVersioned) return;
    AssetSync::WriteState(m_dir, std::nullopt, m_state,
                          m_result.Adopted == 0 ? StateDurability::AlreadyDurable : StateDurability::FlushFirst);
  }

  bool IsForeign(std::string_view path) const {
    return std::any_of(m_options.ForeignFolders.begin(), m_options.ForeignFolders.end(), [&](const std::string& f) {
      return path.size() > f.size() && path[f.size()] == '/' && EqualsIgnoreCase(path.substr(0, f.size()), f);
    });
  }

  void Plan() {
    std::sort(m_fetch.begin(), m_fetch.end(),
              [](const std::string& a, const std::string& b) { return AssetManifest::ComparePaths(a, b) < 0; });
    for (const auto& path : m_fetch) {
      auto delta = m_deltas.find(path);
      m_result.FetchBytes += delta != m_deltas.end() ? delta->second.FetchBytes() : Entry(path).Size;
      m_writeBytes += Entry(path).Size;
    }
    m_result.ToFetch = static_cast<std::int32_t>(m_fetch.size());
    m_log("plano: " + std::to_string(m_result.Unchanged) + " sem mudança, " + std::to_string(m_result.Adopted) +
          " adotados, " + std::to_string(m_result.ToFetch) + " para baixar (" + Mb(m_result.FetchBytes) + ")");
    Report("plan");
  }

  std::string UrlOf(const std::string& path) const {
    return m_base +
           (m_options.Channel ? AssetChannel::ObjectKey(Entry(path).Sha256.Hex()) : AssetManifest::FlatKey(path));
  }

  /// Downloads the plan. A local-disk failure stops every download (no file can be written
  /// anyway) and, like a cancellation, saves what is verified before the error propagates.
  void DownloadAll() {
    m_start = Clock::now();
    MakeFolders();
    try {
      ParallelFor(m_fetch.size(), std::max(m_options.Concurrency, 1), m_cancel,
                  [&](std::size_t i, const std::stop_token& token) { DownloadOne(m_fetch[i], token); });
    } catch (const std::exception& error) {
      bool diskFailed = KindOf(error) == ErrorKind::LocalDisk;
      if (m_cancel.stop_requested() || diskFailed) {
        if (diskFailed) m_log("parado: " + AssetSync::ErrorText(error));
        try {
          AssetSync::WriteState(m_dir, std::nullopt, Snapshot());
        } catch (const std::exception& saveError) {
          if (diskFailed) m_log("falha ao salvar o estado: " + AssetSync::ErrorText(saveError));
        }
      }
      throw;
    }
  }

  /// Creates the folders of the plan once each (in parallel), instead of once per file. A folder
  /// that cannot be made is left to the downloads into it, which then report the failure per file.
  void MakeFolders() {
    std::vector<std::string_view> missing;
    std::unordered_set<std::string_view> seen;
    for (const auto& path : m_fetch) {
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos || m_sizes->HasFolderOf(path)) continue;
      std::string_view folder(path.data(), slash);
      if (seen.insert(folder).second) missing.push_back(folder);
    }
    std::vector<unsigned char> made(missing.size(), 0);
    ParallelFor(missing.size(), kClassifiers, m_cancel, [&](std::size_t i, const std::stop_token&) {
      std::error_code error;
      std::filesystem::create_directories(m_dir / PathFromUtf8(missing[i]), error);
      made[i] = !error;
    });
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (!made[i]) m_unmadeFolders.emplace(missing[i]);
    }
  }

  /// What the run knows of a download's place before its first attempt: its folder exists, and
  /// the folder's listing showed no temporary file of an earlier attempt.
  AssetSync::Place KnownPlaceOf(const std::string& path) const {
    std::size_t slash = path.rfind('/');
    bool folderReady = slash == std::string::npos || !m_unmadeFolders.contains(std::string_view(path.data(), slash));
    return folderReady && !m_partial.contains(path) ? AssetSync::Place::ReadyNoPartial : AssetSync::Place::Unknown;
  }

  void DownloadOne(const std::string& path, const std::stop_token& token) {
    const ManifestEntry& entry = Entry(path);
    {
      std::lock_guard lock(m_stateLock);
      m_state.erase(path);
    }
    // A retry may find what the failed attempt left, so only the first attempt trusts the plan.
    AssetSync::Place place = KnownPlaceOf(path);
    try {
      // A delta that failed may have left a temporary file for the plain download to resume.
      if (m_deltas.contains(path)) place = AssetSync::Place::Unknown;
      if (!TryDelta(path, entry, token))
        AssetSync::WithRetry(
            [&] {
              AssetSync::Download(
                  m_http, m_gate, UrlOf(path), path, entry, FileOf(path),
                  [this](std::int64_t bytes) {
                    m_downloaded += bytes;
                    ReportBytes();
                  },
                  token, AssetSync::WriteOut::Start, std::exchange(place, AssetSync::Place::Unknown));
              return true;
            },
            m_options.Retries, m_options.RetryDelayMs,
            [&](const std::exception& error, std::int32_t n) {
              m_log("tentativa " + std::to_string(n) + "/" + std::to_string(m_options.Retries) + " " + path + ": " +
                    AssetSync::ErrorText(error));
            },
            token);
    } catch (const std::exception& error) {
      // The token also stops this download when another one found the disk unusable.
      if (token.stop_requested() || KindOf(error) == ErrorKind::LocalDisk) throw;
      ++m_failed;
      {
        std::lock_guard lock(m_queueLock);
        m_failedPaths.push_back(path);
      }
      m_log("FALHOU " + path + ": " + AssetSync::ErrorText(error));
      return;
    }
    {
      std::lock_guard lock(m_stateLock);
      m_state[path] = entry.Sha256.Hex();
    }
    ++m_fetched;
    {
      std::lock_guard lock(m_queueLock);
      m_fetchedPaths.push_back(path);
    }
    Progress(false);
    Report("download");
    MaybeSave();
  }

  /// Plans the files that can be updated from their older version: a store object of at least
  /// DeltaMinBytes with a signature and a file at its path that shares blocks with it. The scans
  /// of the older files run on the hashers, before the plan, so that the plan counts only the
  /// bytes that will be fetched. Any failure leaves the file to a plain download.
  void PrepareDeltas() {
    if (m_options.DeltaMinBytes <= 0 || !m_options.Channel) return;
    std::vector<std::string> candidates;
    for (const auto& path : m_fetch) {
      const ManifestEntry& entry = Entry(path);
      std::error_code error;
      if (entry.Size < m_options.DeltaMinBytes || !std::filesystem::is_regular_file(FileOf(path), error)) continue;
      if (std::filesystem::file_size(FileOf(path), error) == 0 || error) continue;
      // A complete temporary file is placed by the plain download without a request.
      auto pending = std::filesystem::file_size(AssetSync::TempOf(FileOf(path), entry), error);
      if (!error && static_cast<std::int64_t>(pending) == entry.Size) continue;
      candidates.push_back(path);
    }
    if (candidates.empty()) return;
    std::vector<std::optional<DeltaPlan>> plans(candidates.size());
    ParallelFor(candidates.size(), platform::UsableProcessors(), m_cancel,
                [&](std::size_t i, const std::stop_token& token) {
                  const ManifestEntry& entry = Entry(candidates[i]);
                  try {
                    BlockSignature signature = DeltaFetcher::FetchSignature(
                        m_http, m_gate, m_base + BlockSignature::KeyOf(entry.Sha256.Hex()), entry, token);
                    plans[i] = DeltaFetcher::PlanFor(signature, entry, FileOf(candidates[i]), token);
                  } catch (const std::exception& error) {
                    if (IsCancellation(error)) throw;
                  }
                });
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (plans[i]) m_deltas.emplace(candidates[i], std::move(*plans[i]));
    }
  }

  /// Updates `path` from its older version when a plan exists; false when there is none or the
  /// attempt failed, which leaves the file to the plain download.
  bool TryDelta(const std::string& path, const ManifestEntry& entry, const std::stop_token& token) {
    auto delta = m_deltas.find(path);
    if (delta == m_deltas.end()) return false;
    try {
      std::int64_t fetched = DeltaFetcher::Fetch(
          m_http, m_gate, UrlOf(path), path, entry, FileOf(path), delta->second,
          [this](std::int64_t bytes) {
            m_downloaded += bytes;
            ReportBytes();
          },
          token);
      m_log("delta " + path + ": " + Mb(fetched) + " de " + Mb(entry.Size));
      return true;
    } catch (const std::exception& error) {
      if (token.stop_requested() || IsCancellation(error) || KindOf(error) == ErrorKind::LocalDisk) throw;
      return false;
    }
  }

  InstallState::FileMap Snapshot() {
    std::lock_guard lock(m_stateLock);
    return m_state;
  }

  std::int64_t ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
  }

  void Progress(bool final) {
    std::int64_t now = ElapsedMs();
    std::int64_t last = m_lastProgress.load();
    if (!final && (now - last < m_options.ProgressEveryMs || !m_lastProgress.compare_exchange_strong(last, now))) {
      return;
    }
    m_lastProgress = now;
    std::int64_t downloaded = m_downloaded.load();
    auto rate = static_cast<std::int64_t>(static_cast<double>(downloaded) / std::max(0.001, now / 1000.0));
    std::string line = "progresso: " + std::to_string(m_fetched.load()) + "/" + std::to_string(m_result.ToFetch) +
                       " arquivos, " + Mb(downloaded) + "/" + Mb(m_result.FetchBytes) + ", " + Mb(rate) + "/s";
    if (int failed = m_failed.load(); failed > 0) line += ", " + std::to_string(failed) + " falharam";
    m_log(line);
  }

  void Report(const std::string& phase) {
    if (!m_options.OnProgress) return;
    m_options.OnProgress(SyncProgress{phase, m_result.Version, m_result.ToFetch, m_fetched + m_failed, m_failed,
                                      m_result.FetchBytes, m_downloaded.load()});
  }

  /// Speed and time left need the bytes as they arrive: a few large files in flight (or a byte-rate
  /// limit shared by many) can take minutes before the next file is verified.
  void ReportBytes() {
    if (!m_options.OnProgress) return;
    std::int64_t now = ElapsedMs();
    std::int64_t last = m_lastBytesReport.load();
    if (now - last < kBytesReportEveryMs || !m_lastBytesReport.compare_exchange_strong(last, now)) return;
    Report("download");
  }

  void MaybeSave() {
    std::int64_t now = ElapsedMs();
    if (now - m_lastSave.load() < m_options.SaveEveryMs || m_saving.exchange(true)) return;
    m_lastSave = now;
    try {
      AssetSync::WriteState(m_dir, std::nullopt, Snapshot());
    } catch (const std::exception& error) {
      m_log("falha ao salvar o estado: " + AssetSync::ErrorText(error));
    }
    m_saving = false;
  }

  void Collect() {
    m_result.Fetched = m_fetched;
    m_result.Failed = m_failed;
    m_result.DownloadedBytes = m_downloaded;
    m_result.FetchedPaths = m_fetchedPaths;
    std::sort(m_result.FetchedPaths.begin(), m_result.FetchedPaths.end(),
              [](const std::string& a, const std::string& b) { return AssetManifest::ComparePaths(a, b) < 0; });
    if (!m_fetch.empty()) Progress(true);
  }

  /// Files that left the manifest and, after a run without failures, every temporary file that is
  /// not itself a file of the manifest. Only safe paths outside the foreign folders are returned.
  std::vector<std::string> StalePaths() const {
    std::vector<std::string> paths;
    for (const auto& [path, sha] : m_state) {
      if (!m_manifest.Files().Contains(path)) paths.push_back(path);
    }
    if (m_failed == 0) AddTemporaryFiles(paths);
    std::erase_if(paths, [&](const std::string& path) {
      return !AssetManifest::IsSafePath(path) || (m_options.IsPlayerPath && m_options.IsPlayerPath(path)) ||
             IsForeign(path);
    });
    return paths;
  }

  /// Every run that may leave temporary files ends with a state without a version: failed,
  /// cancelled and interrupted runs (a run drops the version before its first download). So when
  /// the stored state recorded this very version and nothing is fetched now, only an interrupted
  /// state write can have left one, beside the state at the top of the folder; the walk over the
  /// whole folder is spared then.
  void AddTemporaryFiles(std::vector<std::string>& paths) const {
    AddTemporaryFilesIn(m_dir, m_storedComplete && m_fetch.empty(), paths);
  }

  void AddTemporaryFilesIn(const std::filesystem::path& dir, bool topLevelOnly, std::vector<std::string>& paths) const {
    std::error_code error;
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(dir, error)) {
      if (entry.Type == platform::EntryType::Directory) {
        if (!topLevelOnly && !IsForeignFolder(entry.Path)) AddTemporaryFilesIn(entry.Path, false, paths);
        continue;
      }
      if (entry.Type != platform::EntryType::File) continue;
      if (PathToUtf8(entry.Path.filename()).find(kTempMarker) == std::string::npos) continue;
      std::string relative = RelativeOf(entry.Path);
      if (!m_manifest.Files().Contains(relative)) paths.push_back(std::move(relative));
    }
  }

  std::string RelativeOf(const std::filesystem::path& full) const {
    std::string relative = PathToUtf8(full.lexically_relative(m_dir));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
  }

  bool IsForeignFolder(const std::filesystem::path& full) const {
    if (m_options.ForeignFolders.empty()) return false;
    std::string relative = RelativeOf(full);
    return std::any_of(m_options.ForeignFolders.begin(), m_options.ForeignFolders.end(),
                       [&](const std::string& f) { return EqualsIgnoreCase(relative, f); });
  }

  void DeleteStale() {
    std::vector<std::string> paths = StalePaths();
    for (const auto& path : paths) {
      std::error_code error;
      std::filesystem::remove(FileOf(path), error);
      if (error) {
        m_log("falha ao apagar " + path + ": " +
              AssetSync::ErrorText(std::filesystem::filesystem_error(error.message(), FileOf(path), error)));
        continue;
      }
      if (path.find(kTempMarker) == std::string::npos) ++m_result.Deleted;
      if (m_state.erase(path) > 0) m_stateChanged = true;
    }
    AssetSync::RemoveEmptyParents(m_dir, paths);
    if (m_result.Deleted > 0) {
      m_log("apagados " + std::to_string(m_result.Deleted) + " arquivos que saíram do manifest");
    }
  }

  std::string FailureMessage() const {
    std::vector<std::string> first(m_failedPaths.begin(),
                                   m_failedPaths.begin() + std::min<std::size_t>(5, m_failedPaths.size()));
    return std::to_string(m_result.Failed) + " arquivos falharam (primeiros: " + Join(first, ", ") +
           "); estado salvo, a próxima rodada continua";
  }

  HttpClient& m_http;
  const AssetManifest m_manifest;
  const SyncOptions& m_options;
  const LogSink& m_log;
  const std::stop_token& m_cancel;
  const std::filesystem::path m_dir;
  const std::string m_base;
  RateGate m_gate;
  SyncResult m_result;
  InstallState::FileMap m_state;
  std::mutex m_stateLock;
  std::vector<std::string> m_fetch;
  /// Files updated from their older version, with their plans; filled before the downloads start.
  std::map<std::string, DeltaPlan> m_deltas;
  std::int64_t m_writeBytes = 0;
  std::mutex m_queueLock;
  std::vector<std::string> m_fetchedPaths;
  std::vector<std::string> m_failedPaths;
  std::atomic<std::int32_t> m_fetched{0};
  std::atomic<std::int32_t> m_failed{0};
  std::atomic<std::int64_t> m_downloaded{0};
  std::atomic<std::int64_t> m_lastSave{0};
  std::atomic<std::int64_t> m_lastProgress{0};
  std::atomic<std::int64_t> m_lastBytesReport{0};
  std::atomic<bool> m_saving{false};
  bool m_storedComplete = false;   // the stored state recorded this very version
  bool m_storedVersioned = false;  // the stored state recorded a version (any)
  std::atomic<std::int64_t> m_partialBytes{0};
  std::optional<FolderSizeCache> m_sizes;
  std::unordered_set<std::string> m_partial;  // paths with a temporary file of an earlier attempt
  std::unordered_set<std::string_view> m_unmadeFolders;
  bool m_stateChanged = false;  // the state map differs from the stored file's
  Clock::time_point m_start = Clock::now();
};

}  // namespace

SyncResult AssetSync::RunAsync(const SyncOptions& options) {
  LogSink log = options.Log ? options.Log : [](const std::string&) {};
  std::shared_ptr<HttpClient> http =
      options.Http ? options.Http : CreateHttpClient(options.Concurrency, options.ClientOptions);
  std::optional<AssetManifest> manifest = options.Manifest;
  if (!manifest) {
    manifest = options.Channel ? FetchChannelManifestAsync(*http, options.Url, *options.Channel, options.Cancel)
                               : FetchManifestAsync(*http, options.Url, options.Cancel);
  }
  return Sync(*http, *manifest, options, log, options.Cancel);
}

AssetManifest AssetSync::FetchManifestAsync(HttpClient& http, const std::string& url, const std::stop_token& cancel) {
  return AssetManifest::Parse(FetchTextAsync(http, BaseUri(url), ".zd-manifest.json", cancel));
}

AssetManifest AssetSync::FetchChannelManifestAsync(HttpClient& http, const std::string& storeUrl,
                                                   const std::string& channel, const std::stop_token& cancel) {
  std::string base = BaseUri(storeUrl);
  std::string pointer = FetchTextAsync(http, base, AssetChannel::PointerKey(channel), cancel);
  ChannelPointer parsed = AssetChannel::ParsePointer(pointer, channel);
  return AssetManifest::Parse(FetchTextAsync(http, base, parsed.ManifestKey, cancel));
}

SyncResult AssetSync::Sync(HttpClient& http, const AssetManifest& manifest, const SyncOptions& options,
                           const LogSink& log, const std::stop_token& cancel) {
  return SyncRun(http, manifest, options, log, cancel).Run();
}

void AssetSync::RemoveEmptyParents(const std::filesystem::path& dir, std::span<const std::string> paths) {
  std::set<std::string> folders;
  for (const auto& path : paths) {
    // Only a safe relative path stays inside `dir` when joined to it.
    if (!AssetManifest::IsSafePath(path)) continue;
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      folders.insert(path.substr(0, slash));
    }
  }
  std::vector<std::string> deepestFirst(folders.begin(), folders.end());
  std::stable_sort(deepestFirst.begin(), deepestFirst.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const auto& folder : deepestFirst) {
    std::error_code error;
    std::filesystem::path full = dir / PathFromUtf8(folder);
    if (std::filesystem::is_directory(full, error) && std::filesystem::is_empty(full, error) && !error) {
      std::filesystem::remove(full, error);
    }
  }
}

}  // namespace vellmar
