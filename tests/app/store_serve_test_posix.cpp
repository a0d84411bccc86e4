/*
 * Starts the serve command as a child process and checks its answers over real connections.
 * ServeProcess reads the address line that the server prints, which tells the tests that it is
 * ready and on which port. Ordinary requests go through an HTTP client library, while the
 * conditional ones use Exchange, which works on a raw socket and keeps every byte received. Each
 * test ends by stopping the server with a signal and expecting status 0.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/sha256.h"
#include "base/text.h"

#include "support/loopback_sockets.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

/// `vellmar-store serve` running as a child process, its first output line read.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      // In the child, standard output becomes the write end of the pipe. The two original
      // descriptors are then no longer needed and are closed.
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      std::vector<char*> argv{const_cast<char*>(VELLMAR_STORE_EXE), const_cast<char*>("serve")};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(VELLMAR_STORE_EXE, argv.data());
      // Reached only if execv fails. _exit ends the child without running the exit handlers or
      // flushing the output buffers it inherited from the test.
      _exit(127);
    }
    // The parent must give up its copy of the write end. Otherwise a child that dies before
    // printing would leave fgets waiting for an end of file that never comes.
    close(pipeEnds[1]);
    m_output = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    // Blocks until the server prints its line, so the constructor returns when the address is
    // known. If the child prints nothing, the first line stays empty and the tests' first
    // assertion fails.
    if (m_output != nullptr && fgets(line, sizeof line, m_output) != nullptr) m_firstLine = line;
  }

  ~ServeProcess() {
    // Runs only when a test ended before its own Stop, for example at a failed assertion, so that
    // no server outlives the test.
    if (m_pid > 0) Stop(SIGKILL);
    if (m_output != nullptr) fclose(m_output);
  }

  const std::string& FirstLine() const { return m_firstLine; }

  /// Sends `signal` and returns the exit status, or -1 when the process did not exit normally.
  int Stop(int signal) {
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Tells the destructor that the child is already collected; its number may by now belong to
    // another process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  FILE* m_output = nullptr;
  std::string m_firstLine;
};

int FreePort() { return test::RefusingPort().Port(); }

/// One answer as it came over the wire: status, headers by lower-case name, and every byte after them.
struct WireAnswer {
  // Stays 0 when no complete answer arrived, which matches no expected status.
  int Status = 0;
  std::map<std::string, std::string> Headers;
  std::string Body;

  // Takes the name in lower case, as Exchange stores it. A missing header and an empty one both
  // give "", and Has tells them apart.
  std::string Header(const std::string& lowerName) const {
    auto it = Headers.find(lowerName);
    return it == Headers.end() ? "" : it->second;
  }
  bool Has(const std::string& lowerName) const { return Headers.contains(lowerName); }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Sends one request on a connection of its own that the server closes after answering, and reads until
/// then, so that bytes after a 304's or a HEAD answer's headers show up as a body (a client library would
/// skip them). A server that does not close within 10 s fails the exchange.
WireAnswer Exchange(int port, const std::string& method, const std::string& path, const HeaderList& headers) {
  WireAnswer answer;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  std::string wire;
  // MSG_NOSIGNAL turns a connection closed by the server into an error from send, where SIGPIPE
  // would end the whole test program.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // recv returns 0 when the server has closed and -1 on an error or when the receive limit runs
    // out; either ends the loop.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
      wire.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  std::size_t end = wire.find("\r\n\r\n");
  if (!wire.starts_with("HTTP/1.1 ") || end == std::string::npos) return answer;
  // The prefix "HTTP/1.1 " checked above is nine characters long, so the three digits of the
  // status start at index 9.
  answer.Status = std::stoi(wire.substr(9, 3));
  // Starts behind the status line. The last header's line break is the first half of the blank
  // line found at end, so the search for next always succeeds and the loop stops there.
  for (std::size_t line = wire.find("\r\n") + 2; line < end;) {
    std::size_t next = wire.find("\r\n", line);
    std::string field = wire.substr(line, next - line);
    // Splits at the first colon, because values such as "Thu, 02 Jan 2025 03:04:05 GMT" contain
    // more of them.
    std::size_t colon = field.find(':');
    if (colon != std::string::npos) {
      answer.Headers[ToLowerAscii(field.substr(0, colon))] = std::string(Trim(field.substr(colon + 1)));
    }
    line = next + 2;
  }
  answer.Body = wire.substr(end + 4);
  return answer;
}

/// Gives `file` the last write time `time`.
void SetWritten(const std::filesystem::path& file, std::chrono::system_clock::time_point time) {
  // File times use their own clock, so the system time has to be converted first.
  std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(time));
}

TEST(StoreServe, ServesTheFolderWithRangesUntilTerminated) {
  test::TempDir folder, outside;
  test::WriteFile(folder / "store" / "a.bin", "0123456789");
  test::WriteFile(outside / "secret", "s");
  int port = FreePort();
  ServeProcess serve({folder.Path().string(), "--host", "127.0.0.1", "--port", std::to_string(port)});
  ASSERT_EQ(serve.FirstLine(), "http://127.0.0.1:" + std::to_string(port) + "/\n");

  httplib::Client client("127.0.0.1", port);
  // An empty range means that no Range header is sent. The file's ten bytes have the offsets 0 to
  // 9, so bytes=4-5 gives "45", while bytes=10- starts just behind the end and gets 416. The paths
  // with .. and with a backslash get the same answer as a missing file, so the reply tells nothing
  // more about them.
  struct Case {
    std::string path;
    const char* range;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/store/a.bin", "", 200, "0123456789"},
      {"/store/a.bin", "bytes=4-", 206, "456789"},
      {"/store/a.bin", "bytes=4-5", 206, "45"},
      {"/store/a.bin", "bytes=10-", 416, ""},
      {"/store/missing.bin", "", 404, "not found\n"},
      {"/../" + outside.Path().filename().string() + "/secret", "", 404, "not found\n"},
      {"/store\\a.bin", "", 404, "not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.range);
    httplib::Headers headers;
    if (*c.range != '\0') headers.emplace("Range", c.range);
    httplib::Result result = client.Get(c.path, headers);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
  }
  httplib::Result head = client.Head("/store/a.bin");
  ASSERT_TRUE(head);
  // A HEAD answer must give the full length of 10 although it has no body.
  EXPECT_EQ(head->get_header_value("Content-Length"), "10");
  EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");

  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

TEST(StoreServe, AnswersConditionalRequestsForCachesInFront) {
  using namespace std::chrono;
  test::TempDir folder;
  const std::string content = "0123456789", sha = Sha256::Of(content), pointer = R"({"version":"1.4.0"})";
  const std::string bin = "/store/a.bin", object = "/store/objects/" + sha.substr(0, 2) + "/" + sha,
                    channel = "/store/channels/classic.json", sidecar = channel + ".sig";
  // The channel file holds JSON and the other three hold the ten digits, so the expected body and
  // type can differ by path.
  for (const std::string& path : {bin, object, channel, sidecar}) {
    test::WriteFile(folder.Path() / path.substr(1), path == channel ? pointer : content);
    // The extra nanoseconds matter: HTTP dates have whole seconds, so the server must ignore the
    // fraction when it compares. Otherwise a client that sends back the Last-Modified it received
    // would never get a 304.
    SetWritten(folder.Path() / path.substr(1), sys_days(2025y / January / 2) + 3h + 4min + 5s + 123456789ns);
  }
  const std::string lastModified = "Thu, 02 Jan 2025 03:04:05 GMT";
  const std::string earlier = "Thu, 02 Jan 2025 03:04:04 GMT", later = "Fri, 03 Jan 2025 00:00:00 GMT";
  ServeProcess serve({folder.Path().string(), "--port", std::to_string(FreePort())});
  ASSERT_TRUE(serve.FirstLine().starts_with("http://127.0.0.1:")) << serve.FirstLine();
  int port = std::stoi(serve.FirstLine().substr(17));

  // What a plain HEAD says of each file is what every answer below must say too, 304s included.
  std::map<std::string, WireAnswer> plain;
  for (const std::string& path : {bin, object, channel, sidecar}) plain[path] = Exchange(port, "HEAD", path, {});
  // The weak form of the tag is good enough for If-None-Match but not for If-Range, which asks for
  // an exact match of bytes.
  const std::string etag = plain[bin].Header("etag"), weak = "W/" + etag, objectTag = "\"" + sha + "\"";
  EXPECT_TRUE(etag.starts_with('"') && etag.size() > 2) << etag;
  // An object's tag is its own hash in quotes, so it depends on the content and not on the time of
  // writing.
  EXPECT_EQ(plain[object].Header("etag"), objectTag);
  const std::string octets = "application/octet-stream", json = "application/json";

  struct Case {
    std::string method;
    std::string path;
    HeaderList headers;
    int status;
    std::string body;
    std::string type;    // Content-Type, "" for none
    std::string length;  // Content-Length, "" for none
  };
  // The rows fix which header wins. If-None-Match decides alone when it is present, so a different
  // tag gives 200 even with a matching date, and a matching tag gives 304 even with an earlier
  // one. An unreadable date is ignored. An If-Range that does not match drops the Range, so even
  // bytes=10- yields the whole file with 200 and not 416. A matching If-None-Match beats a Range.
  const Case cases[] = {
      {"GET", bin, {{"If-None-Match", etag}}, 304, "", "", ""},
      {"GET", bin, {{"If-None-Match", weak}}, 304, "", "", ""},
      {"GET", bin, {{"If-None-Match", "\"other\", " + etag}}, 304, "", "", ""},
      {"GET", bin, {{"If-None-Match", "*"}}, 304, "", "", ""},
      {"GET", bin, {{"If-None-Match", "\"other\""}}, 200, content, octets, "10"},
      {"GET", bin, {{"If-None-Match", "\"other\""}, {"If-Modified-Since", lastModified}}, 200, content, octets, "10"},
      {"GET", bin, {{"If-None-Match", etag}, {"If-Modified-Since", earlier}}, 304, "", "", ""},
      {"GET", bin, {{"If-Modified-Since", lastModified}}, 304, "", "", ""},
      {"GET", bin, {{"If-Modified-Since", later}}, 304, "", "", ""},
      {"GET", bin, {{"If-Modified-Since", "Thursday, 02-Jan-25 03:04:05 GMT"}}, 304, "", "", ""},
      {"GET", bin, {{"If-Modified-Since", earlier}}, 200, content, octets, "10"},
      {"GET", bin, {{"If-Modified-Since", "yesterday"}}, 200, content, octets, "10"},
      {"HEAD", bin, {{"If-None-Match", etag}}, 304, "", "", ""},
      {"HEAD", bin, {{"If-Modified-Since", earlier}}, 200, "", octets, "10"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-Range", etag}}, 206, "45", octets, "2"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-Range", lastModified}}, 206, "45", octets, "2"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-Range", "\"stale\""}}, 200, content, octets, "10"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-Range", weak}}, 200, content, octets, "10"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-Range", earlier}}, 200, content, octets, "10"},
      {"GET", bin, {{"Range", "bytes=10-"}, {"If-Range", "\"stale\""}}, 200, content, octets, "10"},
      {"GET", bin, {{"Range", "bytes=4-5"}, {"If-None-Match", etag}}, 304, "", "", ""},
      {"GET", object, {{"If-None-Match", objectTag}}, 304, "", "", ""},
      {"GET", object, {{"Range", "bytes=0-1"}, {"If-Range", objectTag}}, 206, "01", octets, "2"},
      {"GET", channel, {{"If-None-Match", "\"other\""}}, 200, pointer, json, std::to_string(pointer.size())},
      {"GET", channel, {{"If-Modified-Since", lastModified}}, 304, "", "", ""},
      {"GET", sidecar, {}, 200, content, octets, "10"},
  };
  for (const Case& c : cases) {
    std::string request = c.method + " " + c.path;
    for (const auto& [name, value] : c.headers) request += " | " + name + ": " + value;
    SCOPED_TRACE(request);
    WireAnswer answer = Exchange(port, c.method, c.path, c.headers);
    EXPECT_EQ(answer.Status, c.status);
    EXPECT_EQ(answer.Body, c.body);
    EXPECT_EQ(answer.Header("content-type"), c.type);
    // For a 304 this expects no Content-Length at all, and for a HEAD answered with 200 the length
    // of the file beside an empty body.
    EXPECT_EQ(answer.Header("content-length"), c.length);
    // Tag, date and caching rules must be the same on 200, 206 and 304, so that a cache can renew
    // its stored copy from any of them.
    EXPECT_EQ(answer.Header("etag"), plain[c.path].Header("etag"));
    EXPECT_EQ(answer.Header("last-modified"), lastModified);
    EXPECT_EQ(answer.Header("cache-control"), plain[c.path].Header("cache-control"));
    EXPECT_TRUE(answer.Has("date"));
  }
  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

TEST(StoreServe, AnyFreePortIsPrintedAndInterruptEndsIt) {
  test::TempDir folder;
  test::WriteFile(folder / "x", "x");
  // Neither host nor port is given, so the printed line is the one place to learn where the server
  // listens.
  ServeProcess serve({folder.Path().string()});
  std::string line = serve.FirstLine();
  ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
  int port = std::stoi(line.substr(17));
  httplib::Result result = httplib::Client("127.0.0.1", port).Get("/x");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "x");
  // An interrupt is the normal way to end a server run by hand, so it counts as success here like
  // SIGTERM.
  EXPECT_EQ(serve.Stop(SIGINT), 0);
}

}  // namespace
}  // namespace vellmar
