/*
 * Carries a chosen pack from download to recorded state. Run spreads the parts over workers; each
 * fetches a zip into the pack folder, extracts it into m_dir and deletes it. The workers share the
 * atomic counters, the progress throttle and m_verified, through which the extractors keep two
 * entries from claiming one destination. Recording follows the parallel loop, even when that loop
 * threw.
 */
#include "games/pack_run.h"

#include <algorithm>
#include <exception>

#include "base/file_text.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/asset_sync.h"
#include "games/pack_extractor.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

constexpr std::int64_t kReportEveryMs = 99;

}  // namespace

PackRun::PackRun(const PackOptions& options, const AssetPackIndex& index, HttpClient& http, const LogSink& log,
                 std::filesystem::path dir)
    : m_options(options),
      m_index(index),
      m_http(http),
      m_log(log),
      m_dir(std::move(dir)),
      m_packDir(m_dir / AssetPack::kPackFolder),
      m_base(AssetPackIndex::FolderOf(options.IndexUrl)),
      m_gate(0) {
  for (const auto& part : index.Parts) {
    m_total += part.Size;
    m_totalFiles += part.Files;
  }
}

PackResult PackRun::Run() {
  platform::CreateDirectories(m_packDir);
  Report(true);
  std::exception_ptr failure;
  try {
    ParallelFor(m_index.Parts.size(), std::max(1, m_options.Concurrency), m_options.Cancel,
                [&](std::size_t i, const std::stop_token&) { RunPart(m_index.Parts[i]); });
  } catch (...) {
    // Held back so that Record still saves the files already put in place; the rethrow then skips
    // the cleanup and the summary.
    failure = std::current_exception();
  }
  Record();
  if (failure) std::rethrow_exception(failure);
  // After a failed part the folder stays, so a later run can reuse a zip that is still whole.
  if (m_count.Failed == 0) {
    std::error_code ignored;
    platform::RemoveAll(m_packDir, ignored);
  }
  std::string note = "pacote " + m_index.Version + ": " + std::to_string(m_count.Extracted.load()) +
                     " arquivos extraídos, " + Mb(m_count.Downloaded.load()) + ", " +
                     WithOneDecimal(ElapsedMs() / 1000.0) + " s";
  if (m_count.Failed > 0) note += ", " + std::to_string(m_count.Failed.load()) + " partes falharam";
  m_log(note);
  return PackResult{.Used = true,
                    .Extracted = m_count.Extracted,
                    .DownloadedBytes = m_count.Downloaded,
                    .FailedParts = m_count.Failed,
                    .Note = note};
}

void PackRun::RunPart(const AssetPackPart& part) {
  std::string local = part.Name;
  std::replace(local.begin(), local.end(), '/', '_');
  const std::filesystem::path zip = m_packDir / PathFromUtf8(local);
  try {
    FetchPart(part, zip);
    m_count.Extracted +=
        PackExtractor(m_dir, m_options.Manifest, m_verified, m_options.IsPlayerPath).Extract(zip, m_options.Cancel);
    AssetSync::TryDelete(zip);
  } catch (const std::exception& error) {
    // Cancellation must end the whole run; another standard exception costs only this part.
    if (m_options.Cancel.stop_requested()) throw;
    ++m_count.Failed;
    m_log("pacote: FALHOU " + part.Name + ": " + AssetSync::ErrorText(error));
  }
  // Adds the files the part promises, not those extracted, and does so after a failure too, so the
  // count still reaches m_totalFiles.
  m_count.FilesDone += part.Files;
  Report(true);
}

void PackRun::FetchPart(const AssetPackPart& part, const std::filesystem::path& zip) {
  const ManifestEntry expected{part.Size, Sha256Digest::Parse(part.Sha256)};
  // The cheap size test spares hashing a partial file. A full match skips the request yet counts
  // as downloaded, which keeps the byte progress in step with m_total.
  if (platform::FileLength(zip) == part.Size && AssetSync::HashFileAsync(zip, m_options.Cancel) == part.Sha256) {
    m_count.Downloaded += part.Size;
    return;
  }
  const std::string url = m_base + AssetManifest::FlatKey(part.Name);
  AssetSync::WithRetry(
      [&] {
        AssetSync::Download(
            m_http, m_gate, url, part.Name, expected, zip,
            [this](std::int64_t bytes) {
              m_count.Downloaded += bytes;
              Report(false);
            },
            m_options.Cancel, AssetSync::WriteOut::Lazy);
        return true;
      },
      m_options.Retries, m_options.RetryDelayMs,
      [&](const std::exception& error, std::int32_t n) {
        m_log("pacote: tentativa " + std::to_string(n) + "/" + std::to_string(m_options.Retries) + " " + part.Name +
              ": " + AssetSync::ErrorText(error));
      },
      m_options.Cancel);
}

void PackRun::Record() {
  if (m_verified.Empty()) return;
  try {
    AssetSync::RecordVerified(m_dir, m_verified.Pairs());
  } catch (const std::exception& error) {
    // Only logged, because throwing here would replace the failure that Run still holds.
    m_log("pacote: falha ao salvar o estado: " + AssetSync::ErrorText(error));
  }
}

std::int64_t PackRun::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

void PackRun::Report(bool force) {
  std::int64_t now = ElapsedMs();
  std::int64_t last = m_count.LastReport.load();
  // A failed exchange reloads `last`, so a worker that lost the race tests the interval again.
  // With last = 200, an unforced call at 299 is dropped and one at 300 passes; a second at 300
  // then finds a difference of 0 and returns.
  do {
    if (!force && now - last <= kReportEveryMs) return;
  } while (!m_count.LastReport.compare_exchange_weak(last, now));
  if (!m_options.OnProgress) return;
  m_options.OnProgress(SyncProgress{"download", m_options.Manifest.Version(), m_totalFiles, m_count.FilesDone.load(), 0,
                                    m_total, m_count.Downloaded.load()});
}

}  // namespace vellmar
