#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "net/bounded_text.h"
#include "net/http_client.h"

namespace vellmar {

/// Whole-percent progress of one operation, 0 to 100.
using ProgressCallback = std::function<void(int)>;

/// The update layer's downloads of texts and files, over the launcher's shared HTTP client.
/// Every request has an overall time limit in minutes.
class FileDownloader {
 public:
  explicit FileDownloader(std::shared_ptr<HttpClient> http) : m_http(std::move(http)) {}

  /// The body of `url`, decoded when it is gzip; beyond kMaxText a Format error naming `url` and the
  /// limit ends the transfer. A status outside 2xx raises an HttpStatusException naming
  /// the URL, an expired limit an HttpRequest error, `cancel` CancelledError.
  std::string DownloadString(const std::string& url, const std::vector<std::string>& headers, double timeoutMinutes,
                             const std::stop_token& cancel = {});

  /// Writes the body of `url` to `localFile` (created or truncated) and reports whole percentages
  /// of the announced length as they change. Errors as DownloadString; what was written stays. A
  /// body longer than `maxBytes`, when given, is cut off with an InvalidData error, so a server
  /// cannot fill the disk.
  void DownloadFile(const std::string& url, const std::filesystem::path& localFile, const ProgressCallback& progress,
                    const std::vector<std::string>& headers, double timeoutMinutes, const std::stop_token& cancel,
                    std::optional<std::int64_t> maxBytes = std::nullopt);

  const std::shared_ptr<HttpClient>& Http() const { return m_http; }

  static constexpr std::int64_t kMaxText = BoundedText::kTextDocumentBytes;

 private:
  std::shared_ptr<HttpClient> m_http;
};

}  // namespace vellmar
