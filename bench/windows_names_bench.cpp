// The Windows name check that a client on Windows runs on every manifest before it touches the folder,
// on a 100,000-entry manifest of the shape manifest_parse_bench uses, beside the parse it follows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "base/sha256.h"
#include "content/asset_manifest.h"
#include "content/windows_names.h"

namespace {

constexpr int kEntries = 100000;

const vellmar::AssetManifest& Manifest() {
  static const vellmar::AssetManifest manifest = [] {
    vellmar::ManifestTable::Builder files;
    const vellmar::ManifestEntry entry{1000, vellmar::Sha256Digest::Parse(vellmar::Sha256::Of("x"))};
    for (int i = 0; i < kEntries; ++i) {
      files.Add(fmt::format("assets/textures/set{:03}/tile_{:06}.ktx2", i % 500, i), entry);
    }
    return vellmar::AssetManifest("1.4.0", "now", std::move(files).Build());
  }();
  return manifest;
}

void CheckManifest(benchmark::State& state) {
  const vellmar::ManifestTable& files = Manifest().Files();
  for (auto _ : state) {
    auto problems = vellmar::WindowsNames::Check(files);
    benchmark::DoNotOptimize(problems);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(CheckManifest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
