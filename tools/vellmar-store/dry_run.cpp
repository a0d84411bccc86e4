/*
 * Sorts the manifest's files into unchanged, adopt or fetch by comparing the folder and its
 * recorded state with the manifest, then adds the verdicts up into a plan. Parallel workers each
 * write only the slot of their own index, so the verdicts need no lock, and counting starts after
 * the loop returns. Recorded files that the manifest no longer lists are counted as deletions.
 */
#include "dry_run.h"

#include <atomic>
#include <vector>

#include "base/parallel.h"
#include "base/paths.h"
#include "content/asset_sync.h"
#include "content/install_state.h"

namespace vellmar::store {

namespace {

constexpr int kWorkers = 16;

enum class Verdict : unsigned char { Unchanged, Adopt, Fetch };

}  // namespace

SyncPlan DryRun::Plan(const AssetManifest& manifest, const std::filesystem::path& dir, HashUnknown hash,
                      const std::stop_token& cancel) {
  std::optional<InstallState> state = InstallState::Read(dir);
  InstallState::FileMap recorded = state ? state->Files : InstallState::FileMap{};
  const ManifestTable& entries = manifest.Files();
  // Starting from Fetch means a missing file, a wrong length or a differing hash needs no
  // assignment.
  std::vector<Verdict> verdicts(entries.size(), Verdict::Fetch);
  ParallelFor(entries.size(), kWorkers, cancel, [&](std::size_t i, const std::stop_token& token) {
    const auto& [path, entry] = entries[i];
    std::filesystem::path file = dir / PathFromUtf8(path);
    std::error_code error;
    auto length = std::filesystem::file_size(file, error);
    if (error || static_cast<std::int64_t>(length) != entry.Size) return;
    auto known = recorded.find(path);
    if (known != recorded.end()) {
      // Compares the recorded hash with the manifest's, without reading the file's contents.
      verdicts[i] = known->second == entry.Sha256 ? Verdict::Unchanged : Verdict::Fetch;
      return;
    }
    if (hash == HashUnknown::No) {
      verdicts[i] = Verdict::Adopt;
      return;
    }
    try {
      if (AssetSync::HashFileAsync(file, token) == entry.Sha256) verdicts[i] = Verdict::Adopt;
    } catch (const std::exception& failure) {
      // A cancellation has to leave the loop; after another read error the file simply stays at
      // Fetch.
      if (IsCancellation(failure)) throw;
    }
  });

  SyncPlan plan;
  plan.Version = manifest.Version();
  plan.Files = static_cast<std::int32_t>(entries.size());
  plan.Checked = hash == HashUnknown::Yes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (verdicts[i] == Verdict::Unchanged) ++plan.Unchanged;
    if (verdicts[i] == Verdict::Adopt) ++plan.ToAdopt;
    if (verdicts[i] != Verdict::Fetch) continue;
    ++plan.ToFetch;
    plan.FetchBytes += entries[i].Entry.Size;
  }
  for (const auto& [path, sha] : recorded) {
    if (!manifest.Files().Contains(path)) ++plan.ToDelete;
  }
  return plan;
}

}  // namespace vellmar::store
