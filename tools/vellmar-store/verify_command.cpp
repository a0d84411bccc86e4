/*
 * Checks a synchronized folder by hashing its files, either against the hashes in its own install
 * state or, when a URL is given, against the manifest fetched from there. Both ways collect
 * mismatches in parallel, sort them by path, print them with a summary and turn the outcome into
 * an exit status. With --repair, the failed entries are first dropped from the state; the local
 * way stops there, while the store way goes on to run a sync. Errors and interrupts from either
 * way end up in the one handler in Run.
 */
#include "verify_command.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/file_text.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "ca_file.h"
#include "content/asset_sync.h"
#include "hints.h"
#include "interrupt.h"
#include "path_checks.h"
#include "platform/directory_listing.h"

namespace vellmar::store {

namespace {

constexpr int kHashers = 8;

// Missing and Differs come from comparing listed files; Extra comes only from walking the folder,
// so a check against the local state never yields it.
enum class Finding { Missing, Differs, Extra };

struct Mismatch {
  std::string Path;
  Finding What;
};

/// Whether the recorded file is in place with the recorded content; unsafe paths never touch the disk.
std::optional<Finding> Check(const std::filesystem::path& dir, std::string_view path, const std::string& sha,
                             const std::stop_token& token) {
  // Tested before the path is joined to `dir`, because a recorded path could otherwise lead
  // outside the folder. Such an entry counts as differing, so it still fails the check.
  if (!AssetManifest::IsSafePath(path)) return Finding::Differs;
  std::filesystem::path file = dir / PathFromUtf8(path);
  std::error_code error;
  // status follows links, so a link whose target is gone counts as missing. Other status errors
  // fall through to the hashing, where a failure to read means Differs.
  if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) return Finding::Missing;
  try {
    if (AssetSync::HashFileAsync(file, token) == sha) return std::nullopt;
  } catch (const std::exception& failure) {
    // Cancellation has to escape: swallowed here, an interrupt would make files that were never
    // fully hashed look different, and --repair would then drop their good entries.
    if (IsCancellation(failure)) throw;
  }
  return Finding::Differs;
}

/// The recorded paths whose file is missing or whose bytes differ, in path order.
std::vector<Mismatch> FindMismatches(const std::filesystem::path& dir, const InstallState& state,
                                     const std::stop_token& cancel) {
  // ParallelFor works by index, so the entries are first gathered as pointers. They point into
  // `state.Files`, which must not change until the loop has ended.
  std::vector<const std::pair<const std::string, std::string>*> entries;
  for (const auto& item : state.Files) entries.push_back(&item);
  std::vector<Mismatch> bad;
  std::mutex lock;
  ParallelFor(entries.size(), kHashers, cancel, [&](std::size_t i, const std::stop_token& token) {
    const auto& [path, sha] = *entries[i];
    std::optional<Finding> finding = Check(dir, path, sha, token);
    if (!finding) return;
    // Taken only after hashing, so workers wait for each other just for the append.
    std::lock_guard guard(lock);
    bad.push_back({path, *finding});
  });
  // Workers finish in no fixed order; sorting makes the report the same from run to run.
  std::sort(bad.begin(), bad.end(),
            [](const Mismatch& a, const Mismatch& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return bad;
}

const char* WordOf(Finding finding) {
  switch (finding) {
    case Finding::Missing: return "missing";
    case Finding::Differs: return "differs";
    case Finding::Extra: return "extra";
  }
  return "";
}

std::size_t CountOf(const std::vector<Mismatch>& found, Finding finding) {
  return static_cast<std::size_t>(
      std::count_if(found.begin(), found.end(), [&](const Mismatch& each) { return each.What == finding; }));
}

// `checked` counts listed files only, and extras are added as a separate figure. Ten listed files
// with one missing and two changed, plus four unlisted ones, give "10 files checked, 1 missing, 2
// differ, 4 extra".
void Report(std::size_t checked, const std::vector<Mismatch>& bad, const std::vector<Mismatch>& extra = {}) {
  for (const auto& mismatch : bad) std::fprintf(stderr, "%s: %s\n", WordOf(mismatch.What), mismatch.Path.c_str());
  for (const auto& mismatch : extra) std::fprintf(stderr, "%s: %s\n", WordOf(mismatch.What), mismatch.Path.c_str());
  std::fprintf(stderr, "%zu files checked, %zu missing, %zu differ", checked, CountOf(bad, Finding::Missing),
               CountOf(bad, Finding::Differs));
  if (!extra.empty()) std::fprintf(stderr, ", %zu extra", extra.size());
  std::fputs("\n", stderr);
}

// Fetches nothing itself. With 100 recorded files and 3 bad ones, it writes back 97 entries and no
// version, so a later local check of that state still asks for a sync even though the remaining
// entries match.
void Repair(const std::filesystem::path& dir, InstallState& state, const std::vector<Mismatch>& bad) {
  for (const auto& mismatch : bad) state.Files.erase(mismatch.Path);
  AssetSync::WriteState(dir, std::nullopt, state.Files);
  std::fprintf(stderr, "state repaired: the next sync fetches %zu files\n", bad.size());
  std::fprintf(stderr,
               "next: run \"vellmar-store sync URL %s [--channel NAME]\" with the store it came from, or "
               "\"vellmar-store verify %s --url URL [--channel NAME] --repair\" to fetch them now\n",
               PathToUtf8(dir).c_str(), PathToUtf8(dir).c_str());
}

/// The manifest's files that are missing or whose bytes differ, in path order; unsafe paths never touch the disk.
std::vector<Mismatch> CompareWithManifest(const std::filesystem::path& dir, const AssetManifest& manifest,
                                          const std::stop_token& cancel) {
  const ManifestTable& entries = manifest.Files();
  std::vector<Mismatch> bad;
  std::mutex lock;
  ParallelFor(entries.size(), kHashers, cancel, [&](std::size_t i, const std::stop_token& token) {
    const auto& [path, entry] = entries[i];
    std::optional<Finding> finding;
    std::error_code error;
    std::filesystem::path file = dir / PathFromUtf8(path);
    // A wrong length settles the matter without hashing: 10 bytes on disk against 12 in the
    // manifest is Differs at once. The path test comes first so that an unsafe path never reaches
    // the disk calls. If the size cannot be read, `error` is set and the decision is left to
    // Check, as it is for equal sizes and absent files.
    if (AssetManifest::IsSafePath(path) && std::filesystem::is_regular_file(file, error) &&
        static_cast<std::int64_t>(std::filesystem::file_size(file, error)) != entry.Size && !error) {
      finding = Finding::Differs;
    } else {
      finding = Check(dir, path, entry.Sha256.Hex(), token);
    }
    if (!finding) return;
    std::lock_guard guard(lock);
    bad.push_back({std::string(path), *finding});
  });
  std::sort(bad.begin(), bad.end(),
            [](const Mismatch& a, const Mismatch& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return bad;
}

/// Adds the files below `folder` that the manifest does not list, apart from the sync's own (".zd-"
/// names and folders), as paths relative to `dir`.
void AddExtraFiles(const std::filesystem::path& dir, const std::filesystem::path& folder, const AssetManifest& manifest,
                   std::vector<Mismatch>& extra) {
  std::error_code error;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(folder, error, platform::ListSizes::Skip)) {
    std::string name = PathToUtf8(entry.Path.filename());
    // Applied before the folder test, so a matching folder is skipped with everything below it.
    // The second test finds its marker anywhere in the name, as in "a.bin.zd-tmp-7".
    if (name.starts_with(".zd-") || name.find(".zd-tmp-") != std::string::npos) continue;
    if (entry.Type == platform::EntryType::Directory) {
      // `dir` stays the root through the recursion, so paths from deeper folders are still
      // relative to it.
      AddExtraFiles(dir, entry.Path, manifest, extra);
      continue;
    }
    // A link to a folder is neither followed nor a file.
    std::error_code typeError;
    if (entry.Type == platform::EntryType::Symlink && std::filesystem::is_directory(entry.Path, typeError)) continue;
    std::string relative = PathToUtf8(entry.Path.lexically_relative(dir));
    // On Windows the relative path comes out as "maps\a.bin"; the lookup needs "maps/a.bin", or a
    // listed file would be reported as extra.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!manifest.Files().Contains(relative)) extra.push_back({relative, Finding::Extra});
  }
}

/// Files below `dir` that the manifest does not list, apart from the sync's own (".zd-" names and folders).
std::vector<Mismatch> ExtraFiles(const std::filesystem::path& dir, const AssetManifest& manifest) {
  std::vector<Mismatch> extra;
  AddExtraFiles(dir, dir, manifest, extra);
  std::sort(extra.begin(), extra.end(),
            [](const Mismatch& a, const Mismatch& b) { return AssetManifest::ComparePaths(a.Path, b.Path) < 0; });
  return extra;
}

// Returns the failure status so that callers can print the reason and leave in one statement.
int NeedsSync(const char* reason) {
  std::fprintf(stderr, "%s: the folder needs a sync\n", reason);
  return kExitFailed;
}

}  // namespace

int VerifyCommand::Run() {
  std::filesystem::path dir = std::filesystem::absolute(PathFromUtf8(m_folder));
  std::stop_token interrupt = StopOnInterrupt();
  try {
    return m_url.empty() ? RunLocal(dir, interrupt) : RunAgainstStore(dir, interrupt);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", EndingText(error, interrupt).c_str());
    // After an interrupt the user stopped the run on purpose, so no hint is worked out and no
    // channel list is requested.
    if (!interrupt.stop_requested()) {
      HintContext context{m_url, m_channelOption->count() > 0, m_channel, !m_caFile.empty(), std::nullopt};
      std::optional<std::string> hint = Hints::After(error, std::move(context), [&] {
        return Hints::ListChannels(*AssetSync::CreateHttpClient(1, ToolClientOptions(m_caFile)), m_url);
      });
      if (hint) std::fprintf(stderr, "%s\n", hint->c_str());
    }
    return ExitStatusAfter(error, interrupt);
  }
}

int VerifyCommand::RunAgainstStore(const std::filesystem::path& dir, const std::stop_token& interrupt) {
  std::shared_ptr<HttpClient> http = AssetSync::CreateHttpClient(32, ToolClientOptions(m_caFile, m_maxManifestMB));
  // The option's count decides, not whether the text is empty, because --channel "" is a valid
  // request for the default channel.
  AssetManifest manifest = m_channelOption->count() > 0
                               ? AssetSync::FetchChannelManifestAsync(*http, m_url, m_channel, interrupt)
                               : AssetSync::FetchManifestAsync(*http, m_url, interrupt);
  std::vector<Mismatch> bad = CompareWithManifest(dir, manifest, interrupt);
  std::vector<Mismatch> extra = ExtraFiles(dir, manifest);
  Report(manifest.Files().size(), bad, extra);
  // Extra files are listed but do not count against the folder: with nothing missing or differing,
  // the status is kExitOk even if `extra` has entries.
  if (bad.empty()) {
    std::fprintf(stderr, "version %s complete\n", manifest.Version().c_str());
    return kExitOk;
  }
  if (!m_repair) return NeedsSync("missing or differing files");
  // The sync trusts recorded hashes of files with the right length; forget those that failed.
  if (std::optional<InstallState> state = AssetSync::ReadState(dir)) {
    for (const auto& mismatch : bad) state->Files.erase(mismatch.Path);
    // Written before the sync starts, so the failed entries are already forgotten if the sync
    // throws or is interrupted. The version is cleared along with them.
    AssetSync::WriteState(dir, std::nullopt, state->Files);
  }
  SyncOptions options;
  options.Url = m_url;
  if (m_channelOption->count() > 0) options.Channel = m_channel;
  options.Dir = dir;
  // Hands over the manifest that `bad` was computed from, so the sync is given the same version
  // the folder was compared with.
  options.Manifest = manifest;
  options.Http = http;
  options.Log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  options.Cancel = interrupt;
  SyncResult result = AssetSync::RunAsync(options);
  std::fprintf(stderr, "repaired: %d files fetched, version %s complete\n", result.Fetched, result.Version.c_str());
  return kExitOk;
}

// The checks run from worst to mildest: no state, then bad files, then a missing version. A run
// with --repair that found bad files still returns kExitFailed, because repairing the state does
// not bring the files back.
int VerifyCommand::RunLocal(const std::filesystem::path& dir, const std::stop_token& interrupt) {
  {
    std::optional<InstallState> state = AssetSync::ReadState(dir);
    if (!state) return NeedsSync(("no install state in " + PathToUtf8(dir)).c_str());
    std::vector<Mismatch> bad = FindMismatches(dir, *state, interrupt);
    Report(state->Files.size(), bad);
    if (!bad.empty() && m_repair) Repair(dir, *state, bad);
    if (!bad.empty()) return NeedsSync("missing or differing files");
    // A state without a version belongs to a run that did not finish: files it never recorded may be missing.
    if (!state->Version) return NeedsSync("state without a version");
    std::fprintf(stderr, "version %s complete\n", state->Version->c_str());
    return kExitOk;
  }
}

// Options are bound to members by reference, so this object must stay alive and in place until
// parsing and Run are done. Run reads m_channelOption, which is null until it is set here.
CLI::App* VerifyCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("verify", "Re-hash the files an install state records");
  command->add_option("folder", m_folder, "Synchronized folder")->required()->check(ExistingFolder());
  command->add_flag("--repair", m_repair,
                    "Drop the entries that fail so the next sync fetches them; with --url, fetch them now");
  command->add_option("--url", m_url, "Compare with the current manifest of this store or flat folder instead");
  m_channelOption = command->add_option("--channel", m_channel, "With --url: the store channel (\"\" = default)");
  AddMaxManifestOption(*command, m_maxManifestMB);
  command->add_option("--ca-file", m_caFile, "With --url: trust these PEM certificate authorities")
      ->check(ExistingFile());
  return command;
}

}  // namespace vellmar::store
