#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "content/store_trust.h"
#include "net/http_client.h"
#include "update/release_feed.h"
#include "update/update_feed.h"
#include "update/update_manager.h"
#include "update/velopack_locator.h"

namespace vellmar {

/// Where the launcher's own update stands.
enum class UpdateKind {
  Checking = 0,     ///< a run has started (also the initial state)
  None = 1,         ///< the feed was read and holds nothing newer
  Available = 2,    ///< a newer release was found; its download starts now
  Downloading = 3,  ///< download progress
  Ready = 4,        ///< downloaded and verified; can be applied on exit
  Error = 5,        ///< the run failed
  Disabled = 6,     ///< updating is off: not installed by the setup, or the feed location is invalid
};

std::string_view ToString(UpdateKind kind);

/// One published state of the update run; replaced whole, never changed.
struct UpdateState {
  UpdateKind Kind = UpdateKind::Checking;
  /// None: the installed version (or ""); Available, Downloading, Ready: the new version.
  std::string Version{};
  double Percent = 0;
  double BytesPerSecond = 0;
  /// Error: the error's message; Disabled: the reason.
  std::string Message{};
  /// True only when the launcher is not installed by the setup.
  bool Dev = false;

  bool operator==(const UpdateState&) const = default;
  std::string ToString() const;
  friend void PrintTo(const UpdateState& value, std::ostream* out) { *out << value.ToString(); }
};

/// Keeps the launcher up to date: checks the configured feed on a background thread, downloads a
/// newer release, publishes its progress as UpdateState and writes "[update] " lines to `Log`, and
/// hands a ready release to the updater when the launcher exits.
class AppUpdater {
 public:
  /// An updater for the install that `locator` describes.
  AppUpdater(std::shared_ptr<HttpClient> http, VelopackLocator locator);
  /// Stops the runs still going and waits for them.
  ~AppUpdater();
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  /// Starts a run on a background thread and returns at once; the future completes when the run
  /// ends (it never carries an error). A new run supersedes the previous one's publications.
  std::shared_future<void> CheckAndDownloadAsync(const std::string& updateUrl, const std::string& updateChannel,
                                                 std::stop_token cancel, const std::string& updatePackagesUrl = {});

  struct FeedCheck {
    bool Ok = false;
    std::optional<UpdateFeed> Index;
    std::optional<UpdateFeed> Packages;

    bool operator==(const FeedCheck&) const = default;
  };

  /// The index location and the packages location (the index's when `updatePackagesUrl` is blank);
  /// (false, none, none) with `error` set when either is malformed.
  static FeedCheck CheckFeedUrl(const std::string& updateUrl, const std::string& updatePackagesUrl,
                                std::optional<std::string>& error);

  /// The sum of the packages' sizes.
  static std::int64_t Sum(std::span<const ReleaseAsset> assets);

  /// Hands the downloaded release to the updater, to be applied after this process exits and the
  /// launcher restarted with `restartArgs`. False when nothing is ready (or the hand-over failed).
  bool ApplyOnExit(std::span<const std::string> restartArgs);

  UpdateState State() const;
  std::optional<std::string> InstalledVersion() const;
  bool IsInstalled() const;
  std::shared_ptr<UpdateManager> Manager() const;
  std::optional<UpdateInfo> Pending() const;

  /// The receiver of the "[update] " lines; none writes nothing. Set before the first run.
  void SetLog(UpdateLogger log);
  /// With a trust, every feed must carry a valid signed statement (FeedSignature); a refused feed
  /// fails the run with an "assinatura: " error. Set before the first run.
  void SetTrust(std::shared_ptr<const StoreTrust> trust);

  /// The address used when the configured location is invalid: the reserved ".invalid" domain,
  /// which never resolves.
  static constexpr const char* kPlaceholderUrl = "https://updates.invalid/";

 private:
  void Run(std::uint64_t generation, const std::string& updateUrl, const std::string& updateChannel,
           const std::string& updatePackagesUrl, const std::stop_token& cancel);
  void RunSteps(std::uint64_t generation, const std::string& updateUrl, const std::string& updateChannel,
                const std::string& updatePackagesUrl, const std::stop_token& cancel);
  std::shared_ptr<IUpdateSource> SourceFor(const FeedCheck& feeds) const;
  void Publish(std::uint64_t generation, UpdateState state);
  void Write(const std::string& line) const;
  void WriteFor(std::optional<std::uint64_t> generation, const std::string& line) const;

  std::shared_ptr<HttpClient> m_http;
  VelopackLocator m_locator;
  mutable std::mutex m_lock;
  UpdateState m_state;
  std::shared_ptr<UpdateManager> m_manager;
  std::optional<UpdateInfo> m_pending;
  std::optional<std::string> m_installedVersion;
  bool m_isInstalled = false;
  UpdateLogger m_log;
  std::shared_ptr<const StoreTrust> m_trust;
  std::uint64_t m_generation = 0;
  std::vector<std::jthread> m_runs;
};

}  // namespace vellmar
