#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "update/file_downloader.h"
#include "update/release_feed.h"
#include "update/update_source.h"
#include "update/velopack_locator.h"

namespace vellmar {

/// How an update manager picks its feed.
struct UpdateOptions {
  /// The channel to read; when none (or blank) the installed package's channel, else the platform's.
  std::optional<std::string> ExplicitChannel;
};

/// A newer release and how to get it.
struct UpdateInfo {
  ReleaseAsset TargetFullRelease;
  /// The full package of the installed version, present in the packages folder, that the deltas
  /// apply to; none when the full package is to be downloaded.
  std::optional<ReleaseAsset> BaseRelease;
  /// The delta packages from the installed version up to the target, ascending; empty when the
  /// full package is to be downloaded.
  std::vector<ReleaseAsset> DeltasToTarget;

  bool operator==(const UpdateInfo&) const = default;
};

/// Whether the updater shows its own progress window while applying.
enum class ApplyUi { Silent, Shown };

/// Checks a source for newer releases of the installed program, downloads and verifies them into
/// the packages folder, and hands a release to the updater program.
class UpdateManager {
 public:
  UpdateManager(std::shared_ptr<IUpdateSource> source, UpdateOptions options, VelopackLocator locator,
                UpdateLogger logger = {});

  /// The plain source for a folder URL.
  static std::shared_ptr<IUpdateSource> CreateSimpleSource(std::string url, std::shared_ptr<FileDownloader> downloader);

  /// True only in an install made by the setup (see VelopackLocator).
  bool IsInstalled() const { return m_locator.IsInstalled(); }
  const VelopackLocator& Locator() const { return m_locator; }
  std::optional<SemanticVersion> CurrentVersion() const { return m_locator.CurrentlyInstalledVersion(); }
  /// The channel whose feed is read: explicit, else the package's own, else the platform's.
  std::string Channel() const;

  /// The newest full release above the installed version, or none when there is none. Raises an
  /// InvalidOperation error when not installed; feed errors pass through.
  std::optional<UpdateInfo> CheckForUpdatesAsync(const std::stop_token& cancel);

  /// Brings the target full package into the packages folder, verified against the feed's size
  /// and hash: through the deltas and the updater's patch command when the information names
  /// them, else (or when that fails) by downloading the full package. Downloads go to
  /// "<file name>.partial" and are renamed only once verified; rejected files are deleted.
  /// `progress` receives whole percentages.
  void DownloadUpdatesAsync(const UpdateInfo& info, const ProgressCallback& progress, const std::stop_token& cancel);

  /// Verifies the downloaded package of `toApply` once more and starts the updater, which waits for
  /// this process to end, applies the package and starts the program again with `restartArgs`.
  /// Returns at once.
  void WaitExitThenApplyUpdates(const ReleaseAsset& toApply, ApplyUi ui, std::span<const std::string> restartArgs);

  /// The update to take from `feed` for an install at `current` whose packages folder is
  /// `packagesDir`: the highest full release above `current`, with the deltas above `current` up to
  /// it when a full package of `current` is present and a delta reaches the target exactly.
  static std::optional<UpdateInfo> ChooseUpdate(const ReleaseFeed& feed, const SemanticVersion& current,
                                                const std::filesystem::path& packagesDir);

  /// The updater's arguments for applying `package` after process `waitPid` ends.
  static std::vector<std::string> ApplyArguments(const VelopackLocator& locator, const std::filesystem::path& package,
                                                 int waitPid, ApplyUi ui, std::span<const std::string> restartArgs);

  /// Raises an InvalidData error unless `file` has the asset's size and SHA-256 (SHA-1 when the
  /// feed gives no SHA-256); an asset with neither hash is refused.
  static void VerifyPackage(const std::filesystem::path& file, const ReleaseAsset& asset,
                            const std::stop_token& cancel);

 private:
  void RequireInstalled() const;
  void DownloadVerified(const ReleaseAsset& asset, const ProgressCallback& progress, const std::stop_token& cancel);
  void BuildFromDeltas(const UpdateInfo& info, const ProgressCallback& progress, const std::stop_token& cancel);
  void RunPatch(const UpdateInfo& info, const std::filesystem::path& output, const std::stop_token& cancel);

  std::shared_ptr<IUpdateSource> m_source;
  UpdateOptions m_options;
  VelopackLocator m_locator;
  UpdateLogger m_logger;
};

}  // namespace vellmar
