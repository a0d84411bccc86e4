#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "games/asset_pack.h"
#include "games/asset_pack_index.h"
#include "games/verified_files.h"
#include "net/rate_gate.h"

namespace vellmar {

/// One seeding run once the pack was chosen: downloads the parts (resuming partial ones) on up to
/// Concurrency workers, extracts each, records the verified files and reports the progress. A part
/// that fails is logged and counted; cancellation and faults outside the part work propagate.
class PackRun {
 public:
  /// `options`, `index`, `http` and `log` must outlive the run.
  PackRun(const PackOptions& options, const AssetPackIndex& index, HttpClient& http, const LogSink& log,
          std::filesystem::path dir);

  /// The size of all parts.
  std::int64_t Total() const { return m_total; }
  /// The files of all parts.
  std::int32_t TotalFiles() const { return m_totalFiles; }

  PackResult Run();

 private:
  /// Counted by the part workers at the same time.
  struct Counters {
    std::atomic<std::int64_t> Downloaded{0};
    std::atomic<std::int32_t> FilesDone{0};
    std::atomic<std::int32_t> Extracted{0};
    std::atomic<std::int32_t> Failed{0};
    std::atomic<std::int64_t> LastReport{-1000};
  };

  void RunPart(const AssetPackPart& part);
  void FetchPart(const AssetPackPart& part, const std::filesystem::path& zip);
  void Record();
  std::int64_t ElapsedMs() const;
  void Report(bool force);

  const PackOptions& m_options;
  const AssetPackIndex& m_index;
  HttpClient& m_http;
  const LogSink& m_log;
  const std::filesystem::path m_dir;
  const std::filesystem::path m_packDir;
  const std::string m_base;
  RateGate m_gate;
  std::int64_t m_total = 0;
  std::int32_t m_totalFiles = 0;
  Counters m_count;
  VerifiedFiles m_verified;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace vellmar
