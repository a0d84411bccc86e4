// A stand-in for a game client. It records what it was started with (arguments, working folder,
// environment, the files behind its open descriptors where the system lists them) in "<program>.record" beside itself,
// then stays alive while "<program>.hold" exists.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

int main(int argc, char** argv) {
  const std::string program = argv[0];
  {
    std::ofstream record(program + ".record.tmp", std::ios::binary);
    for (int i = 1; i < argc; ++i) record << "arg:" << argv[i] << '\n';
    record << "cwd:" << std::filesystem::current_path().string() << '\n';
    for (char** entry = environ; entry && *entry; ++entry) record << "env:" << *entry << '\n';
    std::error_code error;
    // Only where the entries name files (Linux); elsewhere the folder may not exist or not be ours.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
      if (!error) record << "fd:" << target.string() << '\n';
    }
  }
  std::filesystem::rename(program + ".record.tmp", program + ".record");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::exists(program + ".hold") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
