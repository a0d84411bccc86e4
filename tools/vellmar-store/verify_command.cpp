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

enum class Finding { Missing, Differs };

struct Mismatch {
  std::string Path;
  Finding What;
};

/// Whether the recorded file is in place with the recorded content; unsafe paths never touch the disk.
std::optional<Finding> Check(const std::filesystem::path& dir, const std::string& path, const std::string& sha,
                             const std::stop_token& token) {
  if (!AssetManifest::IsSafePath(path)) return Finding::Differs;
  std::filesystem::path file = dir / PathFromUtf8(path);
  std::error_code error;
  if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) return Finding::Missing;
  try {
    if (AssetSync::HashFileAsync(file, token) == sha) return std::nullopt;
  } catch (const std::exception& failure) {
    if (IsCancellation(failure)) throw;
  }
  return Finding::Differs;
}

/// The recorded paths whose file is missing or whose bytes differ, in path order.
std::vector<Mismatch> FindMismatches(const std::filesystem::path& dir, const InstallState& state,
                                     const std::stop_token& cancel) {
  std::vector<const std::pair<const std::string, std::string>*> entries;
  for (const auto& item : state.Files) entries.push_back(&item);
  std::vector<Mismatch> bad;
  std::mutex lock;
  ParallelFor(entries.size(), kHashers, cancel, [&](std::size_t i, const std::stop_token& token) {
    const auto& [path, sha] = *entries[i];
    std::optional<Finding> finding = Check(dir, path, sha, token);
    if (!finding) return;
    std::lock_guard guard(lock);
    bad.push_back({path, *finding});
  });
  std::sort(bad.begin(), bad.end(),
            [](const Mismatch& a, const Mismatch& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return bad;
}

void Report(const InstallState& state, const std::vector<Mismatch>& bad) {
  std::size_t missing = 0;
  for (const auto& mismatch : bad) {
    bool isMissing = mismatch.What == Finding::Missing;
    missing += isMissing ? 1 : 0;
    std::fprintf(stderr, "%s: %s\n", isMissing ? "ausente" : "difere", mismatch.Path.c_str());
  }
  std::fprintf(stderr, "%zu arquivos conferidos, %zu ausentes, %zu diferem\n", state.Files.size(), missing,
               bad.size() - missing);
}

void Repair(const std::filesystem::path& dir, InstallState& state, const std::vector<Mismatch>& bad) {
  for (const auto& mismatch : bad) state.Files.erase(mismatch.Path);
  AssetSync::WriteState(dir, std::nullopt, state.Files);
  std::fprintf(stderr, "estado reparado: a próxima sincronização baixa %zu arquivos\n", bad.size());
}

int NeedsSync(const char* reason) {
  std::fprintf(stderr, "%s: a pasta precisa de uma sincronização\n", reason);
  return kExitFailed;
}

}  // namespace

int VerifyCommand::Run() {
  std::filesystem::path dir = std::filesystem::absolute(PathFromUtf8(m_folder));
  std::stop_token interrupt = StopOnInterrupt();
  try {
    std::optional<InstallState> state = AssetSync::ReadState(dir);
    if (!state) return NeedsSync(("sem estado de instalação em " + PathToUtf8(dir)).c_str());
    std::vector<Mismatch> bad = FindMismatches(dir, *state, interrupt);
    Report(*state, bad);
    if (!bad.empty() && m_repair) Repair(dir, *state, bad);
    if (!bad.empty()) return NeedsSync("arquivos ausentes ou diferentes");
    // A state without a version belongs to a run that did not finish: files it never recorded may be missing.
    if (!state->Version) return NeedsSync("estado sem versão");
    std::fprintf(stderr, "versão %s íntegra\n", state->Version->c_str());
    return kExitOk;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", EndingText(error, interrupt).c_str());
    return ExitStatusAfter(error, interrupt);
  }
}

CLI::App* VerifyCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("verify", "Re-hash the files an install state records");
  command->add_option("folder", m_folder, "Synchronized folder")->required()->check(CLI::ExistingDirectory);
  command->add_flag("--repair", m_repair, "Drop the entries that fail so the next sync fetches them");
  return command;
}

}  // namespace vellmar::store
