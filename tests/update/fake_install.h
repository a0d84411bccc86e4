#pragma once

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "update/velopack_locator.h"

namespace vellmar::test {

/// The "sq.version" of an installed package.
inline std::string SqVersion(const std::string& id, const std::string& version, const std::string& channel = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<package xmlns=\"http://schemas.microsoft.com/packaging/2010/07/nuspec.xsd\">\n  <metadata>\n"
         "    <id>" +
         id + "</id>\n    <title>Vellmar Online</title>\n    <version>" + version + "</version>\n" +
         (channel.empty() ? "" : "    <channel>" + channel + "</channel>\n") +
         "    <mainExe>vellmar-launcher</mainExe>\n  </metadata>\n</package>\n";
}

/// An install made as the setup makes it, in a fresh folder R: R/<updater> (the fake updater program,
/// which records its calls), R/current/sq.version and R/packages/.
class FakeInstall {
 public:
  explicit FakeInstall(const std::string& version = "1.0.0", const std::string& channel = "") {
    std::filesystem::create_directories(Current());
    std::filesystem::create_directories(Packages());
    WriteFile(Current() / "sq.version", SqVersion("Vellmar", version, channel));
    std::filesystem::copy_file(VELLMAR_FAKE_UPDATER_EXE, Updater());
  }

  std::filesystem::path Root() const { return m_dir.Path(); }
  std::filesystem::path Current() const { return Root() / "current"; }
  std::filesystem::path Packages() const { return Root() / "packages"; }
  std::filesystem::path Updater() const { return Root() / VelopackLocator::UpdaterName(); }
  VelopackLocator Locator() const { return VelopackLocator::FromExeDir(Current()); }

  /// Every start of the updater so far, each as its argument list.
  std::vector<std::vector<std::string>> UpdaterCalls() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(ReadFile(Root() / "updater-calls.txt"));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> args;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) args.push_back(field);
      calls.push_back(std::move(args));
    }
    return calls;
  }

  /// Waits up to 10 s until the updater has been started `count` times.
  std::vector<std::vector<std::string>> WaitForUpdaterCalls(std::size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (UpdaterCalls().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return UpdaterCalls();
  }

 private:
  TempDir m_dir;
};

}  // namespace vellmar::test
