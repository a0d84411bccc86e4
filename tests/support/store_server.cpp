#include "support/store_server.h"

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "serving/connection_threads.h"
#include "serving/static_files.h"
#include "support/loopback_sockets.h"
#include "support/test_certificates.h"

namespace vellmar::test {
namespace {

using store::RangeAnswer;
using store::RangeKind;
using store::StaticFiles;

constexpr char kFiller = '#';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A repeated header is several entries in httplib's multimap, whose key order ignores letter case.
// Two values "a" and "b" become "a, b".
std::string JoinedValues(const httplib::Headers& headers, const std::string& name) {
  std::string joined;
  auto [begin, end] = headers.equal_range(name);
  for (auto it = begin; it != end; ++it) joined += (joined.empty() ? "" : ", ") + it->second;
  return joined;
}

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // 15 selects the largest window, and adding 16 makes zlib write a gzip wrapper instead of its
  // own.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // the stream; the string is cut to the real length afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // The stream is released before the result is checked, so the throw below does not leak it.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

/// The bytes a resource holds: put in memory, or a file read on demand.
class ServedContent {
 public:
  // bytes has been moved from when the size is taken, so it is read through m_bytes. That relies
  // on m_bytes being declared before m_size.
  explicit ServedContent(std::shared_ptr<const std::string> bytes)
      : m_bytes(std::move(bytes)), m_size(m_bytes->size()) {}
  ServedContent(const std::filesystem::path& file, std::uint64_t size) : m_file(file, std::ios::binary), m_size(size) {}

  std::uint64_t Size() const { return m_size; }

  /// Copies `count` bytes from `offset`; false when the file could not deliver them.
  bool Read(std::uint64_t offset, char* out, std::size_t count) {
    // A set m_bytes marks in-memory content. This copy does no bounds check, so offset and count
    // must lie within Size; for a file, a short read gives false.
    if (m_bytes) {
      std::copy_n(m_bytes->data() + offset, count, out);
      return true;
    }
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(out, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(m_file.gcount()) == count;
  }

  // Returns an empty string when the read fails, not a partly filled one.
  std::string Slice(std::uint64_t offset, std::uint64_t count) {
    std::string bytes(count, '\0');
    if (!Read(offset, bytes.data(), bytes.size())) bytes.clear();
    return bytes;
  }

 private:
  // Shared with the server's map, so an answer under way keeps its bytes when Put replaces or
  // Remove erases the entry.
  std::shared_ptr<const std::string> m_bytes;
  std::ifstream m_file;
  std::uint64_t m_size = 0;
};

}  // namespace

std::string RequestRecord::Header(std::string_view name) const {
  std::string joined;
  for (const auto& [key, value] : Headers) {
    if (EqualsIgnoreCase(key, name)) joined += (joined.empty() ? "" : ", ") + value;
  }
  return joined;
}

void PrintTo(const RequestRecord& record, std::ostream* out) {
  *out << "{" << record.Method << " " << record.Path << ", Range \"" << record.Range << "\", Cache-Control \""
       << record.CacheControl << "\", Accept-Encoding \"" << record.AcceptEncoding << "\", User-Agent \""
       << record.UserAgent << "\", port " << record.RemotePort << ", connection " << record.Connection << ", status "
       << record.Status << "}";
}

/// The store tool's connection threads, counting every connection the server accepts, also those that
/// close before their first request.
class CountingConnectionThreads : public store::ConnectionThreads {
 public:
  explicit CountingConnectionThreads(std::shared_ptr<std::atomic<int>> accepted) : m_accepted(std::move(accepted)) {}
  // httplib enqueues one task per accepted connection, not per request, so requests on a
  // kept-alive connection count once.
  void enqueue(std::function<void()> task) override {
    ++*m_accepted;
    ConnectionThreads::enqueue(std::move(task));
  }

 private:
  // Shared with Impl, since httplib owns and deletes the queue while the count must remain
  // readable.
  std::shared_ptr<std::atomic<int>> m_accepted;
};

class StoreServer::Impl {
 public:
  Impl(std::filesystem::path root, Scheme scheme);
  // The server's thread and handlers use this object, so they have to end before its members are
  // destroyed.
  ~Impl() { Stop(); }

  std::string BaseUrl() const {
    return std::string(m_scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/";
  }
  int Port() const { return m_port; }
  const std::string& CaPem() const { return m_caPem; }
  int RefusedPort() const { return m_refusing.Port(); }
  int AcceptedConnections() const { return *m_accepted; }
  std::uint64_t ServedBytes() const { return m_served; }
  void CountServed(std::uint64_t bytes) { m_served += bytes; }

  void Put(const std::string& urlPath, std::string bytes) {
    std::lock_guard lock(m_mutex);
    // Puts a new string in place and leaves the old one unchanged, because an answer may still be
    // reading it.
    m_memory[urlPath] = std::make_shared<const std::string>(std::move(bytes));
  }
  void Remove(const std::string& urlPath) {
    std::lock_guard lock(m_mutex);
    m_memory.erase(urlPath);
  }
  void AddFault(Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
  }
  void ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
  }
  std::vector<RequestRecord> Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  void ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
  }
  void Stop();

  /// Waits out a stall: `length`, or until Stop when it is 0. False when the server is stopping.
  bool Stall(std::chrono::milliseconds length) {
    // Waiting releases m_mutex, so other requests and calls from the test go on during a stall.
    // The predicate filters out spurious wake-ups.
    std::unique_lock lock(m_mutex);
    if (length.count() == 0) {
      m_wake.wait(lock, [&] { return m_stopping; });
    } else {
      m_wake.wait_for(lock, length, [&] { return m_stopping; });
    }
    return !m_stopping;
  }
  bool Stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
  }

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);
  std::size_t Record(const httplib::Request& request, std::chrono::steady_clock::time_point arrival);
  Fault TakeFault(const std::string& path, bool ranged);
  std::unique_ptr<ServedContent> Find(const std::string& path) const;
  void Answer(const httplib::Request& request, httplib::Response& response, const Fault& fault);
  void SendBody(httplib::Response& response, std::unique_ptr<ServedContent> content, RangeAnswer range,
                const Fault& fault);

  class Emission;

  std::filesystem::path m_root;
  Scheme m_scheme;
  std::string m_caPem;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  int m_port = 0;
  RefusingPort m_refusing;
  std::shared_ptr<std::atomic<int>> m_accepted = std::make_shared<std::atomic<int>>(0);
  std::atomic<std::uint64_t> m_served{0};

  // Guards the members below it. m_accepted and m_served are atomic instead, as connection threads
  // raise them without this lock.
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  bool m_stopped = false;
  std::map<std::string, std::shared_ptr<const std::string>> m_memory;
  std::vector<Fault> m_faults;
  std::vector<RequestRecord> m_requests;
  // Maps a client's port to its connection number. ClearRequests leaves it alone, so numbering
  // continues, and a later connection from the same port gets the old number.
  std::map<int, int> m_connections;
};

/// Streams one answer's body piece by piece, applying the fault's switches on the way.
class StoreServer::Impl::Emission {
 public:
  Emission(Impl& server, std::unique_ptr<ServedContent> content, std::uint64_t first, std::uint64_t length,
           const Fault& fault)
      : m_server(server), m_content(std::move(content)), m_first(first), m_length(length), m_fault(fault) {}

  // The length announced to the client when the body is not chunked: the content plus the filler
  // bytes.
  std::uint64_t Total() const { return m_length + m_fault.ExtraBytes; }
  bool Finished() const { return !m_fault.Endless && m_sent >= Total(); }

  /// Sends the next piece; false ends the connection.
  bool Next(httplib::DataSink& sink) {
    // Checked before each piece, so that a long or endless body ends soon after Stop.
    if (m_server.Stopping()) return false;
    // PieceSize ends a piece exactly at this mark, so the client is sent precisely ResetAfter
    // bytes; with 0 the connection ends before any body byte.
    if (m_fault.ResetAfter && m_sent >= *m_fault.ResetAfter) return false;
    if (m_fault.StallAfter && !m_stalled && m_sent >= *m_fault.StallAfter) {
      // Set before waiting, so the stall happens once and later calls pass it by.
      m_stalled = true;
      if (!m_server.Stall(m_fault.StallFor)) return false;
    }
    std::size_t count = PieceSize();
    if (count == 0) return true;
    if (!Fill(count)) return false;
    if (!sink.write(m_buffer.data(), count)) return false;
    // Counted only after the write succeeded, so a piece that failed to go out is not included.
    m_server.CountServed(count);
    m_sent += count;
    return true;
  }

 private:
  // Cuts pieces at the marks where Next has to act. With a Total of 1000, StallAfter 300 and
  // ResetAfter 700, and a buffer that holds 400 or more, it yields 300 bytes, then after the stall
  // 400, and the next call ends the connection.
  std::size_t PieceSize() const {
    std::uint64_t end = m_fault.Endless ? UINT64_MAX : Total();
    if (m_fault.ResetAfter && *m_fault.ResetAfter > m_sent) end = std::min(end, *m_fault.ResetAfter);
    if (m_fault.StallAfter && !m_stalled && *m_fault.StallAfter > m_sent) end = std::min(end, *m_fault.StallAfter);
    return static_cast<std::size_t>(std::min<std::uint64_t>(end - m_sent, m_buffer.size()));
  }

  // Takes what is left of the content and pads with filler. With 10 content bytes and ExtraBytes
  // 5, a first piece of 15 holds 10 from the content and five '#'.
  bool Fill(std::size_t count) {
    std::size_t fromContent =
        m_sent < m_length ? static_cast<std::size_t>(std::min<std::uint64_t>(count, m_length - m_sent)) : 0;
    if (fromContent > 0 && !m_content->Read(m_first + m_sent, m_buffer.data(), fromContent)) return false;
    std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(fromContent),
              m_buffer.begin() + static_cast<std::ptrdiff_t>(count), kFiller);
    // FlipBytes counts from the start of this body, not of the resource: for a range from offset
    // 100, a value of 2 inverts bytes 100 and 101. Filler is inverted too when the count reaches
    // that far.
    for (std::uint64_t i = m_sent; i < m_sent + count && i < m_fault.FlipBytes; ++i) {
      m_buffer[i - m_sent] = static_cast<char>(~m_buffer[i - m_sent]);
    }
    return true;
  }

  Impl& m_server;
  std::unique_ptr<ServedContent> m_content;
  std::uint64_t m_first;
  std::uint64_t m_length;
  // A copy, because the fault that Handle passes down is gone by the time the body is streamed.
  Fault m_fault;
  std::uint64_t m_sent = 0;
  bool m_stalled = false;
  std::vector<char> m_buffer = std::vector<char>(StaticFiles::kPieceSize);
};

StoreServer::Impl::Impl(std::filesystem::path root, Scheme scheme) : m_root(std::move(root)), m_scheme(scheme) {
  IgnoreBrokenPipes();
  // A fresh authority is made for each HTTPS server; for HTTP m_caPem stays empty.
  if (scheme == Scheme::Https) {
    TestCertificates certificates;
    m_caPem = certificates.CaPem();
    m_server = std::make_unique<httplib::SSLServer>(certificates.ServerCertificate(), certificates.ServerKey());
  } else {
    m_server = std::make_unique<httplib::Server>();
  }
  if (!m_server->is_valid()) throw std::runtime_error("store server: TLS setup failed");
  store::ConfigureForStoreTraffic(*m_server);
  m_server->new_task_queue = [accepted = m_accepted] { return new CountingConnectionThreads(accepted); };
  // httplib routes HEAD requests through Get handlers as well.
  m_server->Get(".*",
                [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
  // Binding here rather than on the background thread makes the port known, and BaseUrl usable,
  // once the constructor returns.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  if (m_port <= 0) throw std::runtime_error("store server: cannot bind to 127.0.0.1");
  // Comes last because a constructor that throws does not run the destructor, and then nothing
  // would stop and join the thread.
  m_thread = store::ListenInBackground(*m_server);
}

void StoreServer::Impl::Stop() {
  {
    // The lock is held only for the flags. Connection threads need it in Stopping, Stall and
    // Handle, so keeping it through the join could deadlock.
    std::lock_guard lock(m_mutex);
    // A second call returns at once, even if the first is still waiting for the thread.
    if (m_stopped) return;
    m_stopping = m_stopped = true;
  }
  m_wake.notify_all();
  m_server->stop();
  // Idle keep-alive connections would otherwise hold the stop up for the keep-alive time.
  ShutdownAcceptedConnections(m_port);
  if (m_thread.joinable()) m_thread.join();
}

void StoreServer::Impl::Handle(const httplib::Request& request, httplib::Response& response) {
  auto arrival = std::chrono::steady_clock::now();
  StaticFiles::TakeOverRanges(request);
  // Recorded before answering, so that a request whose answer stalls or breaks off is still
  // listed.
  std::size_t index = Record(request, arrival);
  Answer(request, response, TakeFault(request.path, request.has_header("Range")));
  // The body goes out only after this handler returns, so the status is in the record before the
  // client sees the answer. ClearRequests may have shortened the list since Record, which is why
  // the index is checked.
  std::lock_guard lock(m_mutex);
  if (index < m_requests.size()) m_requests[index].Status = response.status;
}

std::size_t StoreServer::Impl::Record(const httplib::Request& request, std::chrono::steady_clock::time_point arrival) {
  RequestRecord record;
  record.Method = request.method;
  record.Path = request.path;
  record.Range = JoinedValues(request.headers, "Range");
  record.CacheControl = JoinedValues(request.headers, "Cache-Control");
  record.AcceptEncoding = JoinedValues(request.headers, "Accept-Encoding");
  record.UserAgent = JoinedValues(request.headers, "User-Agent");
  record.Headers.assign(request.headers.begin(), request.headers.end());
  record.Arrival = arrival;
  record.RemotePort = request.remote_port;
  std::lock_guard lock(m_mutex);
  record.Connection =
      m_connections.try_emplace(request.remote_port, static_cast<int>(m_connections.size()) + 1).first->second;
  m_requests.push_back(std::move(record));
  return m_requests.size() - 1;
}

// Takes the first match in the order of AddFault. A fault with Times 2 serves two requests, stays
// in the list at 0 and is skipped from then on, which lets a later fault for the same path take
// over; kAlways is negative and is not counted down.
Fault StoreServer::Impl::TakeFault(const std::string& path, bool ranged) {
  std::lock_guard lock(m_mutex);
  for (Fault& fault : m_faults) {
    bool matches = fault.Match == PathMatch::Exact ? path == fault.Path : path.starts_with(fault.Path);
    if (!matches || fault.Times == 0 || (fault.RangedOnly && !ranged)) continue;
    if (fault.Times > 0) --fault.Times;
    return fault;
  }
  // A default fault has no switch set, so the request is answered normally.
  return Fault{};
}

std::unique_ptr<ServedContent> StoreServer::Impl::Find(const std::string& path) const {
  {
    // The lock covers only the map lookup; file access happens without it.
    std::lock_guard lock(m_mutex);
    auto it = m_memory.find(path);
    if (it != m_memory.end()) return std::make_unique<ServedContent>(it->second);
  }
  std::optional<std::filesystem::path> file = StaticFiles::Resolve(m_root, path);
  std::error_code error;
  std::uint64_t size = file ? std::filesystem::file_size(*file, error) : 0;
  // A file whose size cannot be read counts as missing, so Answer sends a 404.
  if (!file || error) return nullptr;
  return std::make_unique<ServedContent>(*file, size);
}

void StoreServer::Impl::Answer(const httplib::Request& request, httplib::Response& response, const Fault& fault) {
  std::unique_ptr<ServedContent> content = Find(request.path);
  // Comes before the check for missing content, so a status fault also works on paths where
  // nothing is stored.
  if (fault.Status != 0) {
    response.status = fault.Status;
    if (!fault.RetryAfter.empty()) response.set_header("Retry-After", fault.RetryAfter);
    if (!fault.Location.empty()) response.set_header("Location", fault.Location);
    if (fault.Status == 416 && content)
      response.set_header("Content-Range", "bytes */" + std::to_string(content->Size()));
    response.set_content("fault " + std::to_string(fault.Status) + "\n", "text/plain");
    return;
  }
  if (!content) {
    response.status = 404;
    response.set_content("not found\n", "text/plain");
    return;
  }
  std::uint64_t size = content->Size();
  RangeAnswer range = StaticFiles::SelectRange(request.get_header_value("Range"), size);
  if (fault.IgnoreRange) range = {};
  // Applied after IgnoreRange, so RangeFrom wins when both are set. For 100 bytes, RangeFrom 40
  // gives offset 40 and length 60, while 100 or more gives a 416.
  if (fault.RangeFrom) {
    range = *fault.RangeFrom < size ? RangeAnswer{RangeKind::Partial, *fault.RangeFrom, size - *fault.RangeFrom}
                                    : RangeAnswer{RangeKind::Unsatisfiable, 0, 0};
  }
  response.set_header("Accept-Ranges", "bytes");
  if (range.Kind == RangeKind::Unsatisfiable) {
    response.status = 416;
    response.set_header("Content-Range", StaticFiles::ContentRange(range, size));
    return;
  }
  // SendBody reads First and Length for whole answers too, so they are filled in here.
  if (range.Kind == RangeKind::Whole) range = {RangeKind::Whole, 0, size};
  response.status = range.Kind == RangeKind::Partial ? 206 : 200;
  if (range.Kind == RangeKind::Partial) response.set_header("Content-Range", StaticFiles::ContentRange(range, size));
  SendBody(response, std::move(content), range, fault);
}

void StoreServer::Impl::SendBody(httplib::Response& response, std::unique_ptr<ServedContent> content, RangeAnswer range,
                                 const Fault& fault) {
  // Works on the range already chosen, so a Content-Range set by Answer still describes the
  // untransformed bytes. The mark is added before compression and therefore ends up inside the
  // gzip data.
  if (fault.ByteOrderMark || fault.Gzip) {
    // Text documents are small: transform them whole.
    std::string body =
        std::string(fault.ByteOrderMark ? kByteOrderMark : "") + content->Slice(range.First, range.Length);
    if (fault.Gzip) {
      body = Gzip(body);
      response.set_header("Content-Encoding", "gzip");
    }
    content = std::make_unique<ServedContent>(std::make_shared<const std::string>(std::move(body)));
    // The new body replaces the content, so offsets restart at 0, and the announced length and the
    // fault's byte marks refer to the transformed bytes.
    range.First = 0;
    range.Length = content->Size();
  }
  // std::function needs copyable captures, and an Emission holds a unique_ptr. The shared pointer
  // also keeps it alive until httplib drops the provider.
  auto emission = std::make_shared<Emission>(*this, std::move(content), range.First, range.Length, fault);
  std::string type(StaticFiles::kContentType);
  if (fault.Chunked || fault.Endless) {
    response.set_chunked_content_provider(type, [emission](std::size_t, httplib::DataSink& sink) {
      // A chunked body has no announced length, so done has to mark its end; an endless one does
      // not get there.
      if (!emission->Finished()) return emission->Next(sink);
      sink.done();
      return true;
    });
    return;
  }
  // No Emission runs for an empty body, so ResetAfter and StallAfter have no effect on it.
  if (emission->Total() == 0) {
    response.set_content("", type);
    return;
  }
  // httplib calls the provider until the announced length is written. When Next returns false
  // earlier, the connection closes and the client has fewer bytes than Content-Length promised.
  response.set_content_provider(emission->Total(), type, [emission](std::size_t, std::size_t, httplib::DataSink& sink) {
    return emission->Next(sink);
  });
}

StoreServer::StoreServer(std::filesystem::path root, Scheme scheme)
    : m_impl(std::make_unique<Impl>(std::move(root), scheme)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
StoreServer::~StoreServer() = default;
std::string StoreServer::BaseUrl() const { return m_impl->BaseUrl(); }
int StoreServer::Port() const { return m_impl->Port(); }
const std::string& StoreServer::CaPem() const { return m_impl->CaPem(); }
int StoreServer::RefusedPort() const { return m_impl->RefusedPort(); }
int StoreServer::AcceptedConnections() const { return m_impl->AcceptedConnections(); }
std::uint64_t StoreServer::ServedBytes() const { return m_impl->ServedBytes(); }
void StoreServer::Put(const std::string& urlPath, std::string bytes) { m_impl->Put(urlPath, std::move(bytes)); }
void StoreServer::Remove(const std::string& urlPath) { m_impl->Remove(urlPath); }
void StoreServer::AddFault(Fault fault) { m_impl->AddFault(std::move(fault)); }
void StoreServer::ClearFaults() { m_impl->ClearFaults(); }
std::vector<RequestRecord> StoreServer::Requests() const { return m_impl->Requests(); }
std::vector<RequestRecord> StoreServer::RequestsTo(std::string_view urlPath) const {
  std::vector<RequestRecord> matching;
  // Requests returns a copy, so moving records out of it leaves the server's own list intact.
  for (RequestRecord& record : m_impl->Requests()) {
    if (record.Path == urlPath) matching.push_back(std::move(record));
  }
  return matching;
}
void StoreServer::ClearRequests() { m_impl->ClearRequests(); }
void StoreServer::Stop() { m_impl->Stop(); }

}  // namespace vellmar::test
