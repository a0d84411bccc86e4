/*
 * Runs update checks on background threads and keeps their outcome behind one mutex, where callers
 * poll it. Each run takes a number from m_generation, and its states, log lines and pending
 * release are accepted only while that number is the newest, so a superseded run may keep going
 * without being seen. Unless it is cancelled or superseded, a run goes from Checking to None,
 * Disabled, Error or Ready, passing Available and the download progress on the way to Ready.
 * ApplyOnExit then uses the manager and release that the run stored.
 */
#include "update/app_updater.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/text.h"
#include "update/feed_update_source.h"
#include "update/simple_web_source.h"

namespace vellmar {

namespace {

bool IsBlankSetting(const std::string& text) { return Trim(text).empty(); }

}  // namespace

std::string_view ToString(UpdateKind kind) {
  switch (kind) {
    case UpdateKind::Checking: return "Checking";
    case UpdateKind::None: return "None";
    case UpdateKind::Available: return "Available";
    case UpdateKind::Downloading: return "Downloading";
    case UpdateKind::Ready: return "Ready";
    case UpdateKind::Error: return "Error";
    case UpdateKind::Disabled: return "Disabled";
  }
  return "?";
}

std::string UpdateState::ToString() const {
  // The call for Kind is qualified because a plain ToString would find this member, which takes no
  // argument.
  return fmt::format(
      "UpdateState {{ Kind = {}, Version = {}, Percent = {}, BytesPerSecond = {}, Message = {}, Dev = {} }}",
      vellmar::ToString(Kind), Version, Percent, BytesPerSecond, Message, Dev);
}

AppUpdater::AppUpdater(std::shared_ptr<HttpClient> http, VelopackLocator locator)
    : m_http(std::move(http)), m_locator(std::move(locator)) {}

// The threads are moved out under the lock but joined after it is released: a run needs m_lock to
// publish, so joining with it held would deadlock. The join happens here, while the members the
// runs use still exist.
AppUpdater::~AppUpdater() {
  std::vector<std::jthread> runs;
  {
    std::lock_guard lock(m_lock);
    runs.swap(m_runs);
  }
  runs.clear();  // each thread is asked to stop and joined
}

// The arguments are copied into the thread because it may outlive the caller's strings. An earlier
// run is not stopped here; raising m_generation only mutes it.
std::shared_future<void> AppUpdater::CheckAndDownloadAsync(const std::string& updateUrl,
                                                           const std::string& updateChannel, std::stop_token cancel,
                                                           const std::string& updatePackagesUrl) {
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> future = done->get_future().share();
  // Held until the thread is in m_runs, so the new run's first Publish waits until then.
  std::lock_guard lock(m_lock);
  std::uint64_t generation = ++m_generation;
  m_runs.emplace_back([this, generation, updateUrl, updateChannel, updatePackagesUrl, cancel = std::move(cancel),
                       done](std::stop_token own) {
    // Either the caller's token or the thread's own (raised by the destructor) stops the run. The
    // callback is declared after `linked`, so it is destroyed first and cannot touch a dead
    // source.
    LinkedStopSource linked(cancel);
    std::stop_callback stopOnOwn(own, [&linked] { linked.RequestStop(); });
    Run(generation, updateUrl, updateChannel, updatePackagesUrl, linked.Token());
    done->set_value();
  });
  return future;
}

// The boundary of the thread: an exception leaving a thread function would end the process, so
// failures of the steps become an Error state and a log line.
void AppUpdater::Run(std::uint64_t generation, const std::string& updateUrl, const std::string& updateChannel,
                     const std::string& updatePackagesUrl, const std::stop_token& cancel) {
  try {
    RunSteps(generation, updateUrl, updateChannel, updatePackagesUrl, cancel);
  } catch (const std::exception& error) {
    if (IsCancellation(error)) return;  // the last published state stays
    Publish(generation, {UpdateKind::Error, "", 0, 0, error.what(), false});
    WriteFor(generation, "[update] falhou: " + ErrorText(error));
  } catch (...) {
    Publish(generation, {UpdateKind::Error, "", 0, 0, "erro desconhecido", false});
    WriteFor(generation, "[update] falhou: " + ErrorText(std::current_exception()));
  }
}

void AppUpdater::RunSteps(std::uint64_t generation, const std::string& updateUrl, const std::string& updateChannel,
                          const std::string& updatePackagesUrl, const std::stop_token& cancel) {
  // The default state is Checking with no version and zero progress, which clears what an earlier
  // run left.
  Publish(generation, {});
  std::optional<std::string> error;
  // A malformed address is only noted here and reported further down, so that the installed
  // version is recorded even without a usable feed.
  FeedCheck feeds = CheckFeedUrl(updateUrl, updatePackagesUrl, error);
  UpdateOptions options;
  if (!IsBlankSetting(updateChannel)) options.ExplicitChannel = std::string(Trim(updateChannel));

  auto manager = std::make_shared<UpdateManager>(SourceFor(feeds), options, m_locator);
  std::optional<SemanticVersion> current = manager->CurrentVersion();
  {
    std::lock_guard lock(m_lock);
    // Checked under the same lock as the assignments, so an older run that was slow to get here
    // cannot overwrite the manager of a newer one.
    if (generation != m_generation) return;
    m_manager = manager;
    m_isInstalled = manager->IsInstalled();
    m_installedVersion = current ? std::optional(current->ToString()) : std::nullopt;
  }

  // Tested before the feed, so a development build reports Dev = true even when its address is
  // malformed too.
  if (!manager->IsInstalled()) {
    Publish(generation, {UpdateKind::Disabled, "", 0, 0, "não instalado pelo Setup", true});
    WriteFor(generation, "[update] não instalado pelo Setup do Velopack: sem atualização (build de desenvolvimento)");
    return;
  }
  if (!feeds.Ok) {
    Publish(generation, {UpdateKind::Disabled, "", 0, 0, error.value_or("sem feed"), false});
    WriteFor(generation, "[update] desligado: " + error.value_or(""));
    return;
  }

  std::string installed = current ? current->ToString() : "";
  WriteFor(generation,
           "[update] instalado " + installed + " (canal " +
               (IsBlankSetting(updateChannel) ? std::string("do pacote") : std::string(Trim(updateChannel))) +
               "); índice " + feeds.Index->ToString() +
               (*feeds.Packages == *feeds.Index ? "" : ", pacotes " + feeds.Packages->ToString()));

  std::optional<UpdateInfo> info = manager->CheckForUpdatesAsync(cancel);
  // A cancelled check must not go on to publish None or Available.
  ThrowIfCancelled(cancel);
  if (!info) {
    Publish(generation, {UpdateKind::None, installed, 0, 0, "", false});
    WriteFor(generation, "[update] nenhuma versão nova");
    return;
  }

  std::string version = info->TargetFullRelease.Version.ToString();
  std::size_t deltas = info->DeltasToTarget.size();
  WriteFor(generation, "[update] versão nova " + version + " (" +
                           (deltas > 0 ? std::to_string(deltas) + " delta(s)" : std::string("pacote completo")) + ")");
  Publish(generation, {UpdateKind::Available, version, 0, 0, "", false});

  const auto started = std::chrono::steady_clock::now();
  auto elapsedSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  // The bytes expected: all deltas together when there are some, otherwise the full package.
  const double total = static_cast<double>(deltas > 0 ? Sum(info->DeltasToTarget) : info->TargetFullRelease.Size);
  // The callback captures this function's locals by reference, so it must not be called after
  // RunSteps returns.
  manager->DownloadUpdatesAsync(
      *info,
      [&](int percent) {
        // The average rate since the start, derived from the percentage. With 50,000,000 bytes, 40
        // percent after 8 s gives 20,000,000 / 8 = 2,500,000 bytes per second. The floor of 0.001
        // s avoids a division by zero.
        double rate = total * (percent / 100.0) / std::max(elapsedSeconds(), 0.001);
        Publish(generation, {UpdateKind::Downloading, version, static_cast<double>(percent), rate, "", false});
      },
      cancel);
  ThrowIfCancelled(cancel);

  {
    std::lock_guard lock(m_lock);
    if (generation != m_generation) return;
    // Stored before Ready is published, so whoever sees Ready from this run also finds the release
    // that ApplyOnExit needs.
    m_pending = info;
  }
  Publish(generation, {UpdateKind::Ready, version, 0, 0, "", false});
  WriteFor(generation, "[update] " + version + " baixada em " + WithOneDecimal(elapsedSeconds()) + " s");
}

std::shared_ptr<IUpdateSource> AppUpdater::SourceFor(const FeedCheck& feeds) const {
  auto downloader = std::make_shared<FileDownloader>(m_http);
  // The manager needs a source even to tell the installed version. RunSteps returns before
  // checking for updates when the feeds are not Ok, so it never asks this source for a feed.
  if (!feeds.Ok) return UpdateManager::CreateSimpleSource(kPlaceholderUrl, downloader);
  std::shared_ptr<const StoreTrust> trust;
  {
    std::lock_guard lock(m_lock);
    trust = m_trust;
  }
  // The simple source takes a single address, so it serves only when index and packages share one
  // location and the index has no Path. Other combinations need FeedUpdateSource, here with a
  // limit of 30 minutes.
  if (!feeds.Index->Path && *feeds.Packages == *feeds.Index) {
    auto source = std::make_shared<SimpleWebSource>(feeds.Index->ToString(), downloader);
    source->SetTrust(trust);
    return source;
  }
  auto source = std::make_shared<FeedUpdateSource>(*feeds.Index, *feeds.Packages, downloader, 30);
  source->Trust = trust;
  return source;
}

// Stops at the first malformed address, so `error` concerns the index when both are bad. A blank
// packages address yields the index location twice, which is how SourceFor recognises a shared
// location.
AppUpdater::FeedCheck AppUpdater::CheckFeedUrl(const std::string& updateUrl, const std::string& updatePackagesUrl,
                                               std::optional<std::string>& error) {
  std::optional<UpdateFeed> index = UpdateFeed::Parse(updateUrl, error, "updateUrl");
  if (!index) return {};
  if (IsBlankSetting(updatePackagesUrl)) return {true, index, index};
  std::optional<UpdateFeed> packages = UpdateFeed::Parse(updatePackagesUrl, error, "updatePackagesUrl");
  if (!packages) return {};
  return {true, index, packages};
}

std::int64_t AppUpdater::Sum(std::span<const ReleaseAsset> assets) {
  std::int64_t total = 0;
  for (const ReleaseAsset& asset : assets) total += asset.Size;
  return total;
}

// Copies the manager and the release under the lock, then works without it, because Write takes
// the same non-recursive mutex. Nothing is pending until a run has finished its download.
bool AppUpdater::ApplyOnExit(std::span<const std::string> restartArgs) {
  std::shared_ptr<UpdateManager> manager;
  std::optional<UpdateInfo> pending;
  {
    std::lock_guard lock(m_lock);
    manager = m_manager;
    pending = m_pending;
  }
  if (!manager || !pending) return false;
  const ReleaseAsset& target = pending->TargetFullRelease;
  Write("[update] aplicando " + target.Version.ToFullString() +
        " na saída; reinício com: " + Join(std::vector<std::string>(restartArgs.begin(), restartArgs.end()), " "));
  try {
    manager->WaitExitThenApplyUpdates(target, ApplyUi::Silent, restartArgs);
  } catch (const std::exception& error) {
    // The launcher stays open rather than exiting for an update that will not come.
    Write("[update] falhou: " + ErrorText(error));
    return false;
  }
  return true;
}

UpdateState AppUpdater::State() const {
  std::lock_guard lock(m_lock);
  return m_state;
}

std::optional<std::string> AppUpdater::InstalledVersion() const {
  std::lock_guard lock(m_lock);
  return m_installedVersion;
}

// Also false before a run has stored its manager, so false alone does not prove a development
// build.
bool AppUpdater::IsInstalled() const {
  std::lock_guard lock(m_lock);
  return m_isInstalled;
}

// Shares ownership, so the caller's manager stays alive when a later run replaces m_manager.
std::shared_ptr<UpdateManager> AppUpdater::Manager() const {
  std::lock_guard lock(m_lock);
  return m_manager;
}

std::optional<UpdateInfo> AppUpdater::Pending() const {
  std::lock_guard lock(m_lock);
  return m_pending;
}

void AppUpdater::SetLog(UpdateLogger log) {
  std::lock_guard lock(m_lock);
  m_log = std::move(log);
}

void AppUpdater::SetTrust(std::shared_ptr<const StoreTrust> trust) {
  std::lock_guard lock(m_lock);
  m_trust = std::move(trust);
}

// The comparison and the assignment share one lock, so no newer run can start between them and
// have its state overwritten.
void AppUpdater::Publish(std::uint64_t generation, UpdateState state) {
  std::lock_guard lock(m_lock);
  if (generation == m_generation) m_state = std::move(state);
}

// Without a generation the line is written whichever run is newest; ApplyOnExit needs this because
// it belongs to no run.
void AppUpdater::Write(const std::string& line) const { WriteFor(std::nullopt, line); }

// The logger is copied and called outside the lock, so it may call State or the other getters
// without deadlock. It can be called from several threads at once.
void AppUpdater::WriteFor(std::optional<std::uint64_t> generation, const std::string& line) const {
  UpdateLogger log;
  {
    std::lock_guard lock(m_lock);
    if (generation && *generation != m_generation) return;  // a superseded run stays silent
    log = m_log;
  }
  if (log) log(line);
}

}  // namespace vellmar
