// Parsing a 100,000-entry manifest with AssetManifest::Parse, side by side with a plain RapidJSON
// DOM parse of the same text; and reading the install state of such a folder, which a sync that
// changes nothing pays beside the manifest. Freeing the results is left out of both timings. Peak memory: run with
// --peak=manifest or
// --peak=dom (one parse per process, so that each figure is the maximum resident set growth of that parse alone).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "content/install_state.h"
#include "content/recorded_files.h"

namespace {

constexpr int kEntries = 100000;

const std::string& ManifestText() {
  static const std::string text = [] {
    // Reserved up front, so that no freed growth buffer lowers the peak figures of the parses.
    std::string json;
    json.reserve(kEntries * 140);
    json = R"({"version":"1.4.0","created":"2026-01-31T12:00:00Z","files":{)";
    for (int i = 0; i < kEntries; ++i) {
      if (i > 0) json += ',';
      json += fmt::format(R"("assets/textures/set{:03}/tile_{:06}.ktx2":{{"size":{},"sha256":"{}"}})", i % 500, i,
                          1000 + i * 37, vellmar::Sha256::Of(std::to_string(i)));
    }
    json += "}}";
    return json;
  }();
  return text;
}

// glibc merges freed small blocks lazily, at the next large request; making that request here
// keeps the previous iteration's freeing out of the next timed parse. The heap is kept (see main),
// so neither parse pays for fresh pages after the first iteration.
void ReleaseFreedMemory() { free(malloc(1 << 20)); }

// Times `parse(text)` once per iteration; the result it returns (an optional) is freed untimed.
template <typename Parse>
void TimeParses(benchmark::State& state, const std::string& text, Parse parse) {
  for (auto _ : state) {
    auto result = parse(text);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result.reset();
    ReleaseFreedMemory();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_AssetManifestParse(benchmark::State& state) {
  TimeParses(state, ManifestText(), [](const std::string& text) {
    return std::optional<vellmar::AssetManifest>(vellmar::AssetManifest::Parse(text));
  });
}

void BM_RapidJsonDomParse(benchmark::State& state) {
  TimeParses(state, ManifestText(), [](const std::string& text) {
    std::optional<rapidjson::Document> document(std::in_place);
    document->Parse(text.data(), text.size());
    return document;
  });
}

// The install state of a folder with the manifest's files, as a sync writes it.
const std::string& StateText() {
  static const std::string text = [] {
    vellmar::InstallState::FileMap files;
    for (int i = 0; i < kEntries; ++i) {
      files.emplace(fmt::format("assets/textures/set{:03}/tile_{:06}.ktx2", i % 500, i),
                    vellmar::Sha256::Of(std::to_string(i)));
    }
    return vellmar::InstallState::Text("1.4.0", files);
  }();
  return text;
}

void BM_InstallStateParse(benchmark::State& state) {
  TimeParses(state, StateText(), [](const std::string& text) { return vellmar::InstallState::Parse(text); });
}

// What a sync run pays for the state of an up-to-date folder: the state's files matched against the
// run's manifest (RecordedFiles), one byte per file.
void BM_RecordedFilesMatch(benchmark::State& state) {
  static const vellmar::AssetManifest manifest = vellmar::AssetManifest::Parse(ManifestText());
  // Read from the folder's file as the run reads it: with room after the text (TextEnd::Padded).
  static const std::string text = [] {
    std::string padded = StateText();
    vellmar::PadTextEnd(padded);
    return padded;
  }();
  TimeParses(state, text, [](const std::string& padded) {
    std::optional<vellmar::RecordedFiles> recorded(std::in_place, manifest.Files());
    vellmar::InstallState::ParseEach(
        padded, [&](std::string_view path, std::string_view sha256) { recorded->Set(path, sha256); },
        vellmar::TextEnd::Padded);
    return recorded;
  });
}

BENCHMARK(BM_AssetManifestParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallStateParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordedFilesMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int PeakRun(std::string_view which) {
  const std::string& text = ManifestText();
  long before = MaxRssKb();
  auto start = std::chrono::steady_clock::now();
  std::size_t files = 0;
  if (which == "manifest") {
    vellmar::AssetManifest manifest = vellmar::AssetManifest::Parse(text);
    files = manifest.Files().size();
  } else {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    files = document["files"].MemberCount();
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  long after = MaxRssKb();
  std::cout << fmt::format("{}: {} entries, text {:.1f} MB, first parse {:.1f} ms, peak resident growth {:.1f} MB\n",
                           which, files, text.size() / 1048576.0, ms, (after - before) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--peak=", 7) == 0) return PeakRun(argv[i] + 7);
  }
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
