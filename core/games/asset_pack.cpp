/*
 * Decides whether a folder is worth filling from an install pack and, if so, hands the work to
 * PackRun. The checks go from cheap to costly: URL and names, then a count of missing files on
 * disk, then the index over the network, then the versions. Most reasons to stop come back as a
 * result with Used false and a note, which leaves the folder to the file-by-file sync;
 * cancellation and unusable options throw instead.
 */
#include "games/asset_pack.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>

#include "base/file_text.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/asset_sync.h"
#include "content/windows_names.h"
#include "games/asset_pack_index.h"
#include "games/pack_run.h"
#include "platform/file_system.h"

namespace vellmar {

namespace {

constexpr int kCounters = 16;
constexpr std::int32_t kIndexRetries = 2;

PackResult NotUsed(std::string note) { return PackResult{.Used = false, .Note = std::move(note)}; }

}  // namespace

std::string PackResult::ToString() const {
  return fmt::format("PackResult {{ Used = {}, Extracted = {}, DownloadedBytes = {}, FailedParts = {}, Note = {} }}",
                     Used, Extracted, DownloadedBytes, FailedParts, Note);
}

std::int32_t AssetPack::CountMissing(const std::filesystem::path& dir, const AssetManifest& manifest) {
  const ManifestTable& entries = manifest.Files();
  std::atomic<std::int32_t> missing{0};
  // Only lengths are compared, so a damaged file of the right size counts as present. The
  // callbacks share the counter across threads, hence the atomic.
  ParallelFor(entries.size(), kCounters, {}, [&](std::size_t i, const std::stop_token&) {
    if (platform::FileLength(dir / PathFromUtf8(entries[i].Path)) != entries[i].Entry.Size) ++missing;
  });
  return missing;
}

PackResult AssetPack::SeedAsync(const PackOptions& options) {
  const std::filesystem::path dir = std::filesystem::absolute(options.Dir);
  const LogSink log = options.Log ? options.Log : [](const std::string&) {};
  // Called for its check alone: the result is dropped, and an unusable URL throws before the
  // folder is looked at.
  AssetPackIndex::FolderOf(options.IndexUrl);
  if (options.Names == FolderNameRules::Windows) WindowsNames::Require(options.Manifest.Files());

  std::int32_t missing = CountMissing(dir, options.Manifest);
  // With the default of 2000, 1999 missing files end here without a request and 2000 go on.
  if (missing < options.MinMissing) {
    return NotUsed(std::to_string(missing) + " arquivos faltando (pacote a partir de " +
                   std::to_string(options.MinMissing) + ")");
  }
  std::shared_ptr<HttpClient> http =
      options.Http ? options.Http
                   : AssetSync::CreateHttpClient(std::max(1, options.Concurrency), options.ClientOptions);

  AssetPackIndex index;
  try {
    index = AssetSync::WithRetry(
        [&] { return AssetPackIndex::FetchAsync(options.IndexUrl, *http, options.Cancel); }, kIndexRetries,
        options.RetryDelayMs,
        [&](const std::exception& error, std::int32_t n) {
          log("pacote: índice, tentativa " + std::to_string(n) + ": " + AssetSync::ErrorText(error));
        },
        options.Cancel);
  } catch (const std::exception& error) {
    // Without this, a cancelled run would be reported as a missing pack.
    if (options.Cancel.stop_requested()) throw;
    return NotUsed("sem pacote (" + AssetSync::ErrorText(error) + ")");
  }

  const std::string& pv = index.Version;
  const std::string& mv = options.Manifest.Version();
  if (options.SameVersionOnly && pv != mv) {
    return NotUsed("pacote " + pv + " diferente do manifest " + mv + ": arquivo por arquivo");
  }
  // A pack of another version is used only where no installed files are recorded.
  if (pv != mv) {
    std::optional<InstallState> state = AssetSync::ReadState(dir);
    if (state && !state->Files.empty()) {
      return NotUsed("pacote " + pv + " atrás do manifest " + mv + " e já há " + std::to_string(state->Files.size()) +
                     " arquivos instalados: só o patch");
    }
  }

  PackRun run(options, index, *http, log, dir);
  log("pacote " + pv + " (" + std::to_string(index.Parts.size()) + " partes, " + std::to_string(run.TotalFiles()) +
      " arquivos, " + Mb(run.Total()) + ") para " + std::to_string(missing) + " arquivos faltando do manifest " + mv);
  return run.Run();
}

}  // namespace vellmar
