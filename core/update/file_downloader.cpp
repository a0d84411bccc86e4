/*
 * Fetches an address into memory or into a file under a time limit for the whole request. The HTTP
 * client drives a sink, which turns down an unsuccessful status in OnResponse and otherwise takes
 * the body piece by piece. The sink keeps the status, so that after sending the caller can raise
 * HttpStatusException.
 */
#include "update/file_downloader.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/text.h"
#include "net/bounded_text.h"
#include "net/http_status_exception.h"
#include "platform/output_file.h"

namespace vellmar {

namespace {

class DownloadTextSink : public HttpResponseSink {
 public:
  explicit DownloadTextSink(const std::string& url) : m_text("GET " + url, FileDownloader::kMaxText) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) return false;
    m_text.Start(response);
    return true;
  }
  bool OnBody(std::string_view piece) override {
    m_text.Append(piece);
    return true;
  }

  int Status() const { return m_status; }
  std::string Take() { return m_text.Take(); }

 private:
  int m_status = 0;
  BoundedText m_text;
};

// Keeps references to the address, path and callback, so it must not outlive the DownloadFile call
// that owns them.
class FileSink : public HttpResponseSink {
 public:
  FileSink(const std::string& url, const std::filesystem::path& path, const ProgressCallback& progress,
           std::optional<std::int64_t> maxBytes)
      : m_url(url), m_path(path), m_progress(progress), m_maxBytes(maxBytes) {}

  bool OnResponse(const HttpResponse& response) override {
    m_status = response.Status;
    if (!IsSuccessStatus(m_status)) return false;
    if (auto length = response.Header("content-length")) {
      std::string_view text = Trim(*length);
      // At most 18 digits are accepted, which always fit in 64 bits, so stoll cannot throw.
      // Anything else leaves m_length at 0, meaning unknown.
      if (!text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        m_length = std::stoll(std::string(text));
      }
    }
    // Opened, and so truncated, only after a successful status: a 404 leaves an existing file
    // untouched.
    m_file.emplace(platform::OutputFile::Open(m_path, platform::OutputFile::Mode::Truncate));
    Report();
    return true;
  }

  bool OnBody(std::string_view piece) override {
    // Checked before writing, so the file never exceeds the limit: with a limit of 100 and 90
    // received, a piece of 20 is refused whole.
    if (m_maxBytes && m_received + static_cast<std::int64_t>(piece.size()) > *m_maxBytes) {
      throw Error(ErrorKind::InvalidData, "GET " + m_url + ": mais de " + std::to_string(*m_maxBytes) + " bytes");
    }
    m_file->Write(piece);
    m_received += static_cast<std::int64_t>(piece.size());
    Report();
    return true;
  }

  void Finish() {
    if (!m_file) return;
    m_file->StartWriteBack();
    m_file->Close();
    m_file.reset();
    // Without a known length Report stays silent, so this is the only progress the caller gets.
    if (m_length <= 0 && m_progress && m_percent != 100) m_progress(100);
  }

  int Status() const { return m_status; }
  bool Received() const { return m_file.has_value(); }

 private:
  void Report() {
    if (!m_progress || m_length <= 0) return;
    // Rounds down: 500 of 800 bytes gives 50000 / 800 = 62. The cap covers a body longer than its
    // declared length.
    int percent = static_cast<int>(std::min<std::int64_t>(100, m_received * 100 / m_length));
    // Many small pieces can fall within one percent; the callback hears only changes. m_percent
    // starts at -1 so that 0 is reported too.
    if (percent == m_percent) return;
    m_percent = percent;
    m_progress(percent);
  }

  const std::string& m_url;
  const std::filesystem::path& m_path;
  const ProgressCallback& m_progress;
  std::optional<std::int64_t> m_maxBytes;
  std::optional<platform::OutputFile> m_file;
  std::int64_t m_length = 0;
  std::int64_t m_received = 0;
  int m_status = 0;
  int m_percent = -1;
};

// Converts minutes, fractions included: 1.5 becomes 90 s. Zero and negative values become a zero
// duration.
std::chrono::steady_clock::duration LimitOf(double timeoutMinutes) {
  double seconds = timeoutMinutes > 0 ? timeoutMinutes * 60 : 0;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

/// Sends one request under the time limit; a limit that expired becomes an HttpRequest error.
void SendLimited(HttpClient& http, const HttpRequest& request, HttpResponseSink& sink, double timeoutMinutes,
                 const std::stop_token& cancel) {
  LinkedStopSource limit(cancel, LimitOf(timeoutMinutes));
  try {
    http.Send(request, sink, limit.Token());
  } catch (const CancelledError&) {
    // The limit and the caller's stop both arrive as CancelledError. Only an expired limit becomes
    // an error; if the caller has cancelled as well, it stays a cancellation, which
    // AppUpdater::Run does not report as a failure.
    if (limit.TimedOut() && !cancel.stop_requested()) {
      throw Error(ErrorKind::HttpRequest, "GET " + request.Url + ": sem resposta completa no tempo limite");
    }
    throw;
  }
}

}  // namespace

std::string FileDownloader::DownloadString(const std::string& url, const std::vector<std::string>& headers,
                                           double timeoutMinutes, const std::stop_token& cancel) {
  DownloadTextSink sink(url);
  SendLimited(*m_http, HttpRequest{url, headers}, sink, timeoutMinutes, cancel);
  if (!IsSuccessStatus(sink.Status())) throw HttpStatusException(url, sink.Status());
  return sink.Take();
}

void FileDownloader::DownloadFile(const std::string& url, const std::filesystem::path& localFile,
                                  const ProgressCallback& progress, const std::vector<std::string>& headers,
                                  double timeoutMinutes, const std::stop_token& cancel,
                                  std::optional<std::int64_t> maxBytes) {
  FileSink sink(url, localFile, progress, maxBytes);
  SendLimited(*m_http, HttpRequest{url, headers}, sink, timeoutMinutes, cancel);
  // No open file means that no successful response arrived, so the status explains the failure.
  if (!sink.Received()) throw HttpStatusException(url, sink.Status());
  sink.Finish();
}

}  // namespace vellmar
