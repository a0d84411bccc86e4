/*
 * Finds a newer release in a feed, brings its full package into the packages folder and starts the
 * external updater on it. A check yields an UpdateInfo, the download step consumes it, and the
 * apply step needs the target's package in place. Downloading tries the cheapest route first: a
 * file already present, then deltas patched onto the installed version's package, then the whole
 * package. New packages are written under a ".partial" name, verified, flushed and only then
 * renamed. Despite their names, the Async methods do their work before returning.
 */
#include "update/update_manager.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/sha1.h"
#include "base/sha256.h"
#include "base/text.h"
#include "platform/file_system_flush.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "update/simple_web_source.h"

namespace vellmar {

namespace {

/// Hands on whole percentages only when they change.
class PercentReporter {
 public:
  // Keeps a reference, so the callback must outlive the reporter.
  explicit PercentReporter(const ProgressCallback& target) : m_target(target) {}

  void operator()(double percent) {
    // The fraction is cut off, so 59.4 is reported as 59. m_last starts at -1, which lets a first
    // 0 through.
    int whole = std::clamp(static_cast<int>(percent), 0, 100);
    if (whole == m_last) return;
    m_last = whole;
    if (m_target) m_target(whole);
  }

 private:
  const ProgressCallback& m_target;
  int m_last = -1;
};

std::filesystem::path PartialOf(const std::filesystem::path& file) {
  std::filesystem::path partial = file;
  partial += ".partial";
  return partial;
}

// Used for cleanup inside catch blocks, where a failed removal must not replace the error being
// handled.
void TryDelete(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

UpdateManager::UpdateManager(std::shared_ptr<IUpdateSource> source, UpdateOptions options, VelopackLocator locator,
                             UpdateLogger logger)
    : m_source(std::move(source)),
      m_options(std::move(options)),
      m_locator(std::move(locator)),
      m_logger(std::move(logger)) {}

std::shared_ptr<IUpdateSource> UpdateManager::CreateSimpleSource(std::string url,
                                                                 std::shared_ptr<FileDownloader> downloader) {
  return std::make_shared<SimpleWebSource>(std::move(url), std::move(downloader));
}

std::string UpdateManager::Channel() const {
  if (m_options.ExplicitChannel) {
    std::string_view channel = Trim(*m_options.ExplicitChannel);
    if (!channel.empty()) return std::string(channel);
  }
  const auto& manifest = m_locator.CurrentManifest();
  if (manifest && !manifest->Channel.empty()) return manifest->Channel;
  return std::string(VelopackLocator::DefaultChannel());
}

void UpdateManager::RequireInstalled() const {
  if (!IsInstalled()) throw Error(ErrorKind::InvalidOperation, "não instalado pelo Setup");
}

std::optional<UpdateInfo> UpdateManager::CheckForUpdatesAsync(const std::stop_token& cancel) {
  RequireInstalled();
  ReleaseFeed feed = m_source->GetReleaseFeed(m_logger, Channel(), cancel);
  ThrowIfCancelled(cancel);
  return ChooseUpdate(feed, *CurrentVersion(), m_locator.PackagesDir());
}

// Picks the target first, then decides whether deltas can be used. For an install at 1.0.0 and a
// feed with full and delta packages for 1.1.0 and 1.2.0, the target is 1.2.0 and the deltas are
// 1.1.0 then 1.2.0, provided the feed also lists a full 1.0.0 whose file is in `packagesDir`.
// Otherwise the result carries the target alone.
std::optional<UpdateInfo> UpdateManager::ChooseUpdate(const ReleaseFeed& feed, const SemanticVersion& current,
                                                      const std::filesystem::path& packagesDir) {
  const ReleaseAsset* target = nullptr;
  for (const ReleaseAsset& asset : feed.Assets) {
    if (asset.Type != ReleaseAssetType::Full || asset.Version <= current) continue;
    // Strictly greater, so the first of several equal versions in the feed wins. The pointer
    // refers into `feed.Assets`.
    if (!target || asset.Version > target->Version) target = &asset;
  }
  if (!target) return std::nullopt;

  UpdateInfo info{*target, std::nullopt, {}};
  std::vector<ReleaseAsset> deltas;
  for (const ReleaseAsset& asset : feed.Assets) {
    if (asset.Type == ReleaseAssetType::Delta && asset.Version > current && asset.Version <= target->Version) {
      deltas.push_back(asset);
    }
  }
  std::stable_sort(deltas.begin(), deltas.end(),
                   [](const ReleaseAsset& a, const ReleaseAsset& b) { return a.Version < b.Version; });
  // The chain must end at the target: with a last delta of 1.1.0 and a target of 1.2.0, patching
  // could not produce the wanted package, so the full download is chosen.
  if (deltas.empty() || deltas.back().Version != target->Version) return info;
  for (const ReleaseAsset& asset : feed.Assets) {
    if (asset.Type == ReleaseAssetType::Full && asset.Version == current && FileExists(packagesDir / asset.FileName)) {
      info.BaseRelease = asset;
      info.DeltasToTarget = std::move(deltas);
      break;
    }
  }
  return info;
}

void UpdateManager::VerifyPackage(const std::filesystem::path& file, const ReleaseAsset& asset,
                                  const std::stop_token& cancel) {
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  if (error) throw Error(ErrorKind::NotFound, "pacote " + asset.FileName + " ausente");
  // The size comparison is cheap and rejects a truncated file before any hashing.
  if (static_cast<std::int64_t>(size) != asset.Size) {
    throw Error(ErrorKind::InvalidData, "pacote " + asset.FileName + " com " + std::to_string(size) +
                                            " bytes em vez de " + std::to_string(asset.Size));
  }
  if (!asset.SHA256.empty()) {
    if (Sha256::HashFile(file, cancel).Sha256 != asset.SHA256) {
      throw Error(ErrorKind::InvalidData, "SHA-256 do pacote " + asset.FileName + " não confere");
    }
  } else if (!asset.SHA1.empty()) {
    if (Sha1::HashFile(file, cancel) != asset.SHA1) {
      throw Error(ErrorKind::InvalidData, "SHA-1 do pacote " + asset.FileName + " não confere");
    }
  } else {
    throw Error(ErrorKind::InvalidData, "pacote " + asset.FileName + " sem hash no feed");
  }
}

void UpdateManager::DownloadUpdatesAsync(const UpdateInfo& info, const ProgressCallback& progress,
                                         const std::stop_token& cancel) {
  RequireInstalled();
  PercentReporter report(progress);
  std::filesystem::create_directories(m_locator.PackagesDir());
  const ReleaseAsset& target = info.TargetFullRelease;
  std::filesystem::path targetFile = m_locator.PackagesDir() / target.FileName;
  if (FileExists(targetFile)) {
    try {
      VerifyPackage(targetFile, target, cancel);
      report(100);
      return;
    } catch (const std::exception& error) {
      // A cancelled hash says nothing about the file, so it must not lead to deletion.
      if (IsCancellation(error)) throw;
      TryDelete(targetFile);
    }
  }
  if (info.BaseRelease && !info.DeltasToTarget.empty()) {
    try {
      BuildFromDeltas(info, progress, cancel);
      report(100);
      return;
    } catch (const std::exception& error) {
      // Cancellation ends the whole operation; other delta failures are logged and fall through to
      // the full download.
      if (IsCancellation(error)) throw;
      if (m_logger) m_logger("deltas falharam, baixando o pacote completo: " + ErrorText(error));
    }
  }
  DownloadVerified(target, progress, cancel);
  report(100);
}

void UpdateManager::DownloadVerified(const ReleaseAsset& asset, const ProgressCallback& progress,
                                     const std::stop_token& cancel) {
  if (!ReleaseFeed::IsValidName(asset.FileName)) {
    throw Error(ErrorKind::Argument, "nome de arquivo do feed inválido: '" + asset.FileName + "'");
  }
  std::filesystem::path file = m_locator.PackagesDir() / asset.FileName;
  std::filesystem::path partial = PartialOf(file);
  try {
    m_source->DownloadReleaseEntry(m_logger, asset, partial, progress, cancel);
    VerifyPackage(partial, asset, cancel);
    // Flushed before the rename so that the final name does not appear ahead of the data.
    platform::FlushFileSystem(partial);
    std::filesystem::rename(partial, file);
  } catch (...) {
    // Runs for cancellation as well, so an interrupted download starts over next time instead of
    // resuming.
    TryDelete(partial);
    throw;
  }
}

// Downloads and verifies the deltas in order, patches them onto the base package and verifies the
// result like a downloaded one. The deltas are removed on success and failure alike; only the
// target package is meant to stay.
void UpdateManager::BuildFromDeltas(const UpdateInfo& info, const ProgressCallback& progress,
                                    const std::stop_token& cancel) {
  std::int64_t total = 0;
  for (const ReleaseAsset& delta : info.DeltasToTarget) total += delta.Size;
  PercentReporter report(progress);
  std::int64_t done = 0;
  std::vector<std::filesystem::path> downloaded;
  std::filesystem::path output = PartialOf(m_locator.PackagesDir() / info.TargetFullRelease.FileName);
  try {
    for (const ReleaseAsset& delta : info.DeltasToTarget) {
      // The deltas take 95 % of the bar; the patch step the rest.
      ProgressCallback part = [&](int percent) {
        // `done` counts finished deltas. With deltas of 100 and 300 bytes, the second at 50 %
        // gives 100 + 150 = 250 bytes, and 250 * 95 / 400 = 59.375 is reported as 59.
        double bytes = static_cast<double>(done) + static_cast<double>(delta.Size) * percent / 100.0;
        report(total > 0 ? bytes * 95.0 / static_cast<double>(total) : 0);
      };
      DownloadVerified(delta, part, cancel);
      downloaded.push_back(m_locator.PackagesDir() / delta.FileName);
      done += delta.Size;
    }
    RunPatch(info, output, cancel);
    VerifyPackage(output, info.TargetFullRelease, cancel);
    platform::FlushFileSystem(output);
    std::filesystem::rename(output, m_locator.PackagesDir() / info.TargetFullRelease.FileName);
  } catch (...) {
    TryDelete(output);
    for (const auto& file : downloaded) TryDelete(file);
    throw;
  }
  for (const auto& file : downloaded) TryDelete(file);
}

// Needs `info.BaseRelease` to be set, which DownloadUpdatesAsync checks before taking this route.
// The --delta arguments follow the order of DeltasToTarget, ascending by version as ChooseUpdate
// sorts them.
void UpdateManager::RunPatch(const UpdateInfo& info, const std::filesystem::path& output,
                             const std::stop_token& cancel) {
  std::vector<std::string> args = {"patch", "--old", PathToUtf8(m_locator.PackagesDir() / info.BaseRelease->FileName),
                                   "--output", PathToUtf8(output)};
  for (const ReleaseAsset& delta : info.DeltasToTarget) {
    args.push_back("--delta");
    args.push_back(PathToUtf8(m_locator.PackagesDir() / delta.FileName));
  }
  platform::Process updater = platform::StartProcess({m_locator.UpdateExePath(), args, m_locator.RootDir(), {}});
  // Polling every 100 ms lets a stop request be noticed while the updater runs.
  while (!updater.WaitFor(std::chrono::milliseconds(100))) {
    if (cancel.stop_requested()) {
      updater.Kill();
      // Waits for the killed process to end before BuildFromDeltas deletes its output file.
      updater.Wait();
      throw CancelledError();
    }
  }
  int code = updater.Wait();
  if (code != 0) throw Error(ErrorKind::Io, "patch dos deltas terminou com código " + std::to_string(code));
}

// The "--" is there even without restart arguments. It divides the updater's own options from
// those meant for the restarted program, so a restart argument that happens to be "--silent" comes
// after it.
std::vector<std::string> UpdateManager::ApplyArguments(const VelopackLocator& locator,
                                                       const std::filesystem::path& package, int waitPid, ApplyUi ui,
                                                       std::span<const std::string> restartArgs) {
  std::vector<std::string> args = {"apply"};
  if (ui == ApplyUi::Silent) args.push_back("--silent");
  args.insert(args.end(), {"--waitPid", std::to_string(waitPid), "--package", PathToUtf8(package), "--root",
                           PathToUtf8(locator.RootDir()), "--packageDir", PathToUtf8(locator.PackagesDir()), "--"});
  args.insert(args.end(), restartArgs.begin(), restartArgs.end());
  return args;
}

void UpdateManager::WaitExitThenApplyUpdates(const ReleaseAsset& toApply, ApplyUi ui,
                                             std::span<const std::string> restartArgs) {
  RequireInstalled();
  if (!ReleaseFeed::IsValidName(toApply.FileName)) {
    throw Error(ErrorKind::Argument, "nome de arquivo do feed inválido: '" + toApply.FileName + "'");
  }
  std::filesystem::path package = m_locator.PackagesDir() / toApply.FileName;
  // The empty token cannot be cancelled, so this check runs to its end. A package changed or
  // removed since the download raises here, before the updater starts.
  VerifyPackage(package, toApply, {});
  auto args = ApplyArguments(m_locator, package, platform::ProcessId(), ui, restartArgs);
  // The process is not waited for: the updater itself waits for this program's id to end, so
  // waiting here would leave both stuck.
  platform::StartProcess({m_locator.UpdateExePath(), std::move(args), m_locator.RootDir(), {}});
}

}  // namespace vellmar
