// A fresh install seeded from an install pack or from an older install, followed by the sync run,
// as the launcher's installers do it; bench/packs.sh times it against the file-by-file sync.
//
//   pack_seed_bench pack   <store-url> <channel> <pack-index-url> <dir> [concurrency]
//   pack_seed_bench legacy <store-url> <channel> <older-dir>      <dir> [concurrency]
//
// Prints one line per phase with its wall time and a final "total" line. Exit status 1 when the run
// failed. PACK_CONCURRENCY in the environment overrides the pack's part concurrency (4) to explore.
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "content/asset_sync.h"
#include "games/asset_pack.h"
#include "games/legacy_seed.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int Usage() {
  std::cerr << "usage: pack_seed_bench pack|legacy <store-url> <channel> <index-url|older-dir> <dir> [concurrency]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellmar;
  if (argc < 6) return Usage();
  const std::string mode = argv[1];
  if (mode != "pack" && mode != "legacy") return Usage();
  const std::string store = argv[2];
  const std::string channel = argv[3];
  const std::string source = argv[4];
  const std::filesystem::path dir = argv[5];
  const int concurrency = argc > 6 ? std::stoi(argv[6]) : 32;
  LogSink log = [](const std::string& line) { std::cout << "  " << line << "\n"; };
  try {
    auto start = Clock::now();
    auto http = AssetSync::CreateHttpClient(concurrency);
    AssetManifest manifest = AssetSync::FetchChannelManifestAsync(*http, store, channel, {});
    std::filesystem::create_directories(dir);
    auto seedStart = Clock::now();
    if (mode == "pack") {
      PackOptions options;
      options.IndexUrl = source;
      options.Dir = dir;
      options.Manifest = manifest;
      options.Http = http;
      options.Log = log;
      if (const char* parts = std::getenv("PACK_CONCURRENCY")) options.Concurrency = std::stoi(parts);
      PackResult result = AssetPack::SeedAsync(options);
      if (!result.Used || result.FailedParts > 0) std::cout << "  pack: " << result.Note << "\n";
    } else {
      LegacySeed::RunAsync(source, dir, manifest, log, {});
    }
    std::cout << fmt::format("seed {:.3f} s\n", Since(seedStart));
    auto syncStart = Clock::now();
    SyncOptions options;
    options.Url = store;
    options.Channel = channel;
    options.Dir = dir;
    options.Manifest = manifest;
    options.Http = http;
    options.Concurrency = concurrency;
    options.RequestsPerSecond = 0;
    options.Log = log;
    SyncResult result = AssetSync::RunAsync(options);
    std::cout << fmt::format("sync {:.3f} s ({} fetched, {} adopted, {} unchanged)\n", Since(syncStart), result.Fetched,
                             result.Adopted, result.Unchanged);
    std::cout << fmt::format("total {:.3f} s\n", Since(start));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << ErrorText(error) << "\n";
    return 1;
  }
}
