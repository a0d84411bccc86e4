#include "verify_command.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/parallel.h"
#include "base/paths.h"
#include "content/asset_sync.h"
#include "interrupt.h"

namespace vellmar::store {

namespace {

constexpr int kHashers = 8;

/// The recorded paths whose file is missing or whose bytes differ, in path order.
std::vector<std::string> FindMismatches(const std::filesystem::path& dir, const InstallState& state,
                                        const std::stop_token& cancel) {
  std::vector<const std::pair<const std::string, std::string>*> entries;
  for (const auto& item : state.Files) entries.push_back(&item);
  std::vector<std::string> bad;
  std::mutex lock;
  ParallelFor(entries.size(), kHashers, cancel, [&](std::size_t i, const std::stop_token& token) {
    const auto& [path, sha] = *entries[i];
    std::string actual;
    try {
      if (AssetManifest::IsSafePath(path)) actual = AssetSync::HashFileAsync(dir / PathFromUtf8(path), token);
    } catch (const std::exception& error) {
      if (IsCancellation(error)) throw;
    }
    if (actual == sha) return;
    std::lock_guard guard(lock);
    bad.push_back(path);
  });
  std::sort(bad.begin(), bad.end(), [](const auto& a, const auto& b) { return AssetManifest::ComparePaths(a, b) < 0; });
  return bad;
}

}  // namespace

int VerifyCommand::Run() {
  std::filesystem::path dir = std::filesystem::absolute(PathFromUtf8(m_folder));
  try {
    std::optional<InstallState> state = AssetSync::ReadState(dir);
    if (!state) {
      std::fprintf(stderr, "sem estado de instalação em %s\n", PathToUtf8(dir).c_str());
      return kExitFailed;
    }
    std::vector<std::string> bad = FindMismatches(dir, *state, StopOnInterrupt());
    for (const auto& path : bad) std::fprintf(stderr, "difere: %s\n", path.c_str());
    std::fprintf(stderr, "%zu arquivos conferidos, %zu diferem\n", state->Files.size(), bad.size());
    if (!bad.empty() && m_repair) {
      for (const auto& path : bad) state->Files.erase(path);
      AssetSync::WriteState(dir, std::nullopt, state->Files);
      std::fprintf(stderr, "estado reparado: a próxima sincronização baixa %zu arquivos\n", bad.size());
    }
    return bad.empty() ? kExitOk : kExitFailed;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", AssetSync::ErrorText(error).c_str());
    return kExitFailed;
  }
}

CLI::App* VerifyCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("verify", "Re-hash the files an install state records");
  command->add_option("folder", m_folder, "Synchronized folder")->required();
  command->add_flag("--repair", m_repair, "Drop the entries that differ so the next sync fetches them");
  return command;
}

}  // namespace vellmar::store
