#include "games/legacy_seed.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "base/cancellation.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/folder_size_cache.h"
#include "platform/file_system.h"
#include "platform/hard_link.h"

namespace vellmar {

namespace {

constexpr int kWorkers = 8;

struct Candidate {
  std::string_view Path;
  const ManifestEntry* Entry;
};

std::vector<Candidate> CandidatesOf(const InstallState& state, const std::filesystem::path& targetDir,
                                    const AssetManifest& manifest) {
  std::vector<Candidate> candidates;
  for (const auto& [path, entry] : manifest.Files()) {
    if (!AssetManifest::IsSafePath(path)) continue;
    auto recorded = state.Files.find(path);
    if (recorded == state.Files.end() || recorded->second != entry.Sha256) continue;
    std::error_code error;
    if (platform::Exists(targetDir / PathFromUtf8(path), error) || error) continue;
    candidates.push_back({path, &entry});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return candidates;
}

/// Creates the candidates' folders once each, ahead of the parallel work; a folder that cannot be made
/// is tried again, and its failure absorbed, per file.
void MakeFolders(const std::filesystem::path& target, const std::vector<Candidate>& candidates) {
  std::string last;
  for (const auto& candidate : candidates) {
    std::size_t slash = candidate.Path.rfind('/');
    if (slash == std::string::npos) continue;
    std::string folder(candidate.Path.substr(0, slash));
    if (folder == last) continue;
    std::error_code ignored;
    platform::CreateDirectories(target / PathFromUtf8(folder), ignored);
    last = std::move(folder);
  }
}

/// The candidates grouped by folder (indices into `candidates`). Adding names to one folder takes
/// that folder's lock in the file system, so workers that share a folder mostly wait for each other;
/// one worker per folder does not.
std::vector<std::vector<std::size_t>> ByFolder(const std::vector<Candidate>& candidates) {
  std::unordered_map<std::string_view, std::size_t> slots;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::string_view path = candidates[i].Path;
    std::size_t slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    auto [slot, added] = slots.try_emplace(folder, groups.size());
    if (added) groups.emplace_back();
    groups[slot->second].push_back(i);
  }
  return groups;
}

/// Copies through a temporary name, so that `dest` only ever appears whole.
void CopyInto(const std::filesystem::path& src, const std::filesystem::path& dest) {
  std::filesystem::path tmp = dest;
  tmp += ".zd-tmp-seed";
  try {
    platform::CopyFileReplacing(src, tmp);
    platform::MoveNoReplace(tmp, dest);
  } catch (...) {
    AssetSync::TryDelete(tmp);
    throw;
  }
}

}  // namespace

std::string SeedResult::ToString() const {
  return fmt::format("SeedResult {{ Linked = {}, Copied = {}, Bytes = {}, Note = {} }}", Linked, Copied, Bytes, Note);
}

bool LegacySeed::HardLink(const std::filesystem::path& existing, const std::filesystem::path& link) {
  return platform::HardLink(existing, link);
}

SeedResult LegacySeed::RunAsync(const std::filesystem::path& sourceDir, const std::filesystem::path& targetDir,
                                const AssetManifest& manifest, const LogSink& log, const std::stop_token& cancel) {
  std::optional<InstallState> state = AssetSync::ReadState(sourceDir);
  if (!state || state->Files.empty()) return SeedResult{.Note = "sem instalação antiga"};
  const std::filesystem::path target = std::filesystem::absolute(targetDir);
  std::vector<Candidate> candidates = CandidatesOf(*state, target, manifest);
  if (candidates.empty()) return SeedResult{.Note = "nada a reaproveitar"};
  if (log) {
    log("instalação antiga " + PathToUtf8(sourceDir) + " (versão " + state->Version.value_or("parcial") +
        "): " + std::to_string(candidates.size()) + " arquivos para reaproveitar");
  }

  MakeFolders(target, candidates);
  std::vector<std::string_view> paths;
  paths.reserve(candidates.size());
  for (const auto& candidate : candidates) paths.push_back(candidate.Path);
  // The older files' lengths come from one listing per folder.
  const FolderSizeCache sourceSizes(sourceDir, paths, kWorkers, cancel);
  const std::vector<std::vector<std::size_t>> groups = ByFolder(candidates);
  std::atomic<std::int32_t> linked{0};
  std::atomic<std::int32_t> copied{0};
  std::atomic<std::int64_t> bytes{0};
  auto reuse = [&](const Candidate& candidate) {
    std::optional<std::int64_t> length = sourceSizes.SizeOf(candidate.Path);
    if (!length || *length != candidate.Entry->Size) return;
    std::filesystem::path src = sourceDir / PathFromUtf8(candidate.Path);
    std::filesystem::path dest = target / PathFromUtf8(candidate.Path);
    try {
      // The folders were made ahead; one that could not be is made here or fails the copy below.
      if (HardLink(src, dest)) {
        ++linked;
      } else {
        platform::CreateDirectories(dest.parent_path());
        CopyInto(src, dest);
        ++copied;
      }
      bytes += candidate.Entry->Size;
    } catch (const std::exception& failure) {
      // A file that fails to read or write is left to the sync run; a full disk or anything that is
      // not the file system's would fail every other file too, and is worth raising.
      ErrorKind kind = KindOf(failure);
      if (kind != ErrorKind::Io && kind != ErrorKind::AccessDenied) throw;
    }
  };
  ParallelFor(groups.size(), kWorkers, cancel, [&](std::size_t g, const std::stop_token& token) {
    for (std::size_t i : groups[g]) {
      ThrowIfCancelled(token);
      reuse(candidates[i]);
    }
  });

  SeedResult result{.Linked = linked, .Copied = copied, .Bytes = bytes};
  result.Note = std::to_string(result.Linked) + " links e " + std::to_string(result.Copied) + " cópias (" +
                Mb(result.Bytes) + ")";
  if (log) log("instalação antiga: " + result.Note);
  return result;
}

}  // namespace vellmar
