#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
      dup2(pipeEnds[1], STDOUT_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      std::vector<char*> argv{const_cast<char*>(VELLMAR_STORE_EXE), const_cast<char*>("serve")};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(VELLMAR_STORE_EXE, argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    m_output = fdopen(pipeEnds[0], "r");
    char line[256] = {};
    if (m_output != nullptr && fgets(line, sizeof line, m_output) != nullptr) m_firstLine = line;
  }

  ~ServeProcess() {
    if (m_pid > 0) Stop(SIGKILL);
    if (m_output != nullptr) fclose(m_output);
  }

  const std::string& FirstLine() const { return m_firstLine; }

  /// Sends `signal` and returns the exit status, or -1 when the process did not exit normally.
  int Stop(int signal) {
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  FILE* m_output = nullptr;
  std::string m_firstLine;
};

int FreePort() { return test::RefusingPort().Port(); }

TEST(StoreServe, ServesTheFolderWithRangesUntilTerminated) {
  test::TempDir folder, outside;
  test::WriteFile(folder / "store" / "a.bin", "0123456789");
  test::WriteFile(outside / "secret", "s");
  int port = FreePort();
  ServeProcess serve({folder.Path().string(), "--host", "127.0.0.1", "--port", std::to_string(port)});
  ASSERT_EQ(serve.FirstLine(), "http://127.0.0.1:" + std::to_string(port) + "/\n");

  httplib::Client client("127.0.0.1", port);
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
  EXPECT_EQ(head->get_header_value("Content-Length"), "10");
  EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");

  EXPECT_EQ(serve.Stop(SIGTERM), 0);
}

TEST(StoreServe, AnyFreePortIsPrintedAndInterruptEndsIt) {
  test::TempDir folder;
  test::WriteFile(folder / "x", "x");
  ServeProcess serve({folder.Path().string()});
  std::string line = serve.FirstLine();
  ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
  int port = std::stoi(line.substr(17));
  httplib::Result result = httplib::Client("127.0.0.1", port).Get("/x");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "x");
  EXPECT_EQ(serve.Stop(SIGINT), 0);
}

}  // namespace
}  // namespace vellmar
