#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "content/sync_progress.h"
#include "content/windows_names.h"
#include "net/http_client.h"
#include "platform/system_info.h"

namespace vellmar {

using LogSink = std::function<void(const std::string&)>;

/// What every content run that fills a folder from the store is given: a sync (SyncOptions) and
/// an install-pack seeding (PackOptions). Receivers may be called from worker threads at the same
/// time; absent ones are skipped.
struct ContentRunOptions {
  std::filesystem::path Dir;
  /// None: the run makes its own client with max(1, Concurrency) connections and ClientOptions.
  std::shared_ptr<HttpClient> Http;
  /// Paths that belong to the player: never written, deleted or recorded.
  std::function<bool(std::string_view)> IsPlayerPath;
  std::function<void(const SyncProgress&)> OnProgress;
  LogSink Log;
  /// Downloads in flight at most.
  std::int32_t Concurrency;
  std::int32_t Retries = 6;
  std::int32_t RetryDelayMs = 1000;
  /// The names the folder can hold. Windows: a manifest that lists a name WindowsNames finds fault with is
  /// refused (UnsafeNamesError, kind Format) before the run touches the folder.
  FolderNameRules Names = platform::FoldersTakeOnlyWindowsNames() ? FolderNameRules::Windows : FolderNameRules::Any;
  /// Trust for an own client (tests and local stores); empty = the system's.
  HttpClientOptions ClientOptions;
  std::stop_token Cancel;

 protected:
  explicit ContentRunOptions(std::int32_t concurrency) : Concurrency(concurrency) {}
};

}  // namespace vellmar
