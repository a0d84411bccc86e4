// Delta updates inside large files: what a changed archive costs to fetch, how fast the older
// file is scanned, and what block signatures add to publishing.
//
//   build/bin/delta_bench                       1 GiB archive (VELLMAR_DELTA_BENCH_MB=N for another size)
//   build/bin/delta_bench --benchmark_filter=Scan
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "content/block_scanner.h"
#include "content/block_signature.h"
#include "content/delta_plan.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

std::int64_t ArchiveBytes() {
  const char* mb = std::getenv("VELLMAR_DELTA_BENCH_MB");
  return (mb ? std::atoll(mb) : 1024) << 20;
}

void Fill(std::vector<unsigned char>& bytes, std::uint64_t seed) {
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&bytes[i], &state, 8);
  }
}

void WriteAll(const fs::path& path, const unsigned char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

/// The older archive on disk, the signatures of two newer versions (1% and 10% of its 64 KiB
/// blocks changed at random places, each with 1 KiB inserted in the middle) and an unrelated file
/// of the same size.
struct Archive {
  fs::path Folder = fs::temp_directory_path() / "vellmar-delta-bench";
  fs::path Old = Folder / "old.bin";
  fs::path Unrelated = Folder / "unrelated.bin";
  BlockSignature NewSignature;
  BlockSignature TenPercentSignature;
  std::int64_t Size = 0;

  Archive() {
    fs::create_directories(Folder);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(ArchiveBytes()));
    Fill(bytes, 2);
    WriteAll(Unrelated, bytes.data(), bytes.size());
    Fill(bytes, 1);
    WriteAll(Old, bytes.data(), bytes.size());
    const std::size_t block = BlockSignature::BlockSizeFor(static_cast<std::int64_t>(bytes.size()));
    const std::size_t blocks = bytes.size() / block;
    std::mt19937_64 random(7);
    NewSignature = ChangeBlocks(bytes, blocks / 100, random);
    TenPercentSignature = ChangeBlocks(bytes, blocks / 10 - blocks / 100, random);
  }

  /// Changes 64 bytes at `count` random places more, then signs the bytes with 1 KiB inserted in
  /// the middle.
  BlockSignature ChangeBlocks(std::vector<unsigned char>& bytes, std::size_t count, std::mt19937_64& random) {
    for (std::size_t changed = 0; changed < count; ++changed) {
      std::size_t at = random() % (bytes.size() - 64);
      for (std::size_t k = 0; k < 64; ++k) bytes[at + k] ^= 0x5A;
    }
    std::vector<unsigned char> insertion(1024);
    Fill(insertion, 3);
    const std::size_t middle = bytes.size() / 2 + 12345;
    Size = static_cast<std::int64_t>(bytes.size() + insertion.size());
    BlockSignatureBuilder builder(Size, BlockSignature::BlockSizeFor(Size));
    builder.Update(bytes.data(), middle);
    builder.Update(insertion.data(), insertion.size());
    builder.Update(bytes.data() + middle, bytes.size() - middle);
    return builder.Finish();
  }
};

const Archive& Data() {
  static Archive archive;
  return archive;
}

void ScanArchive(benchmark::State& state, const BlockSignature& signature) {
  const Archive& data = Data();
  BlockScanner scanner(signature);
  std::vector<std::int64_t> offsets;
  for (auto _ : state) offsets = scanner.Scan(data.Old);
  DeltaPlan plan = DeltaPlan::Build(offsets, signature.BlockSize, data.Size);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(data.Old)));
  state.counters["fetched_pct"] = 100.0 * static_cast<double>(plan.FetchBytes()) / static_cast<double>(data.Size);
  state.counters["fetched_MiB"] = static_cast<double>(plan.FetchBytes()) / 1048576.0;
  state.counters["requests"] = static_cast<double>(plan.Requests());
}

// Bytes per second are per CPU second of the scanning thread (one core), so that other work on
// the machine does not count.
void BM_DeltaScanChangedArchive(benchmark::State& state) { ScanArchive(state, Data().NewSignature); }
BENCHMARK(BM_DeltaScanChangedArchive)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// A larger patch: 10% of the blocks changed.
void BM_DeltaScanTenPercentChanged(benchmark::State& state) { ScanArchive(state, Data().TenPercentSignature); }
BENCHMARK(BM_DeltaScanTenPercentChanged)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The worst case of the scan itself: no block matches, so the checksum rolls over every byte.
void BM_DeltaScanUnrelatedFile(benchmark::State& state) {
  const Archive& data = Data();
  BlockScanner scanner(data.NewSignature);
  for (auto _ : state) benchmark::DoNotOptimize(scanner.Scan(data.Unrelated));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(data.Unrelated)));
}
BENCHMARK(BM_DeltaScanUnrelatedFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// What a sync spends on that file before it gives up and downloads it whole: the sample windows.
void BM_DeltaSampleUnrelatedFile(benchmark::State& state) {
  const Archive& data = Data();
  BlockScanner scanner(data.NewSignature);
  for (auto _ : state) {
    if (scanner.ScanIfShared(data.Unrelated)) state.SkipWithError("the sample did not give up");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(data.Unrelated)));
}
BENCHMARK(BM_DeltaSampleUnrelatedFile)->Unit(benchmark::kMillisecond)->MinTime(0.5);

std::vector<unsigned char>& Buffer() {
  static std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(256u << 20);
    Fill(b, 5);
    return b;
  }();
  return bytes;
}

// What publishing adds per byte of a large object, beside the SHA-256 it computes anyway.
void BM_PublishSignature(benchmark::State& state) {
  const auto& bytes = Buffer();
  for (auto _ : state) {
    BlockSignatureBuilder builder(static_cast<std::int64_t>(bytes.size()), BlockSignature::kDefaultBlockSize);
    for (std::size_t at = 0; at < bytes.size(); at += Sha256::kReadBlock)
      builder.Update(bytes.data() + at, std::min(Sha256::kReadBlock, bytes.size() - at));
    benchmark::DoNotOptimize(builder.Finish());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PublishSignature)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PublishSha256(benchmark::State& state) {
  const auto& bytes = Buffer();
  for (auto _ : state) {
    Sha256 hash;
    for (std::size_t at = 0; at < bytes.size(); at += Sha256::kReadBlock)
      hash.Update(bytes.data() + at, std::min(Sha256::kReadBlock, bytes.size() - at));
    benchmark::DoNotOptimize(hash.Final());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PublishSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vellmar

BENCHMARK_MAIN();
