// The cost of signed stores.
//
//   signature_bench [benchmark flags]
//       verifying one statement (parse, Ed25519 check, claim and expiry, manifest hash)
//   signature_bench [benchmark flags] <store-url> <channel> <dir> <public-key>
//       also a no-op content run (pointer, manifest, sync of an installed folder) of a signed store,
//       with and without the signatures being required; <dir> is installed first.
//
// Serve a store signed with `vellmar-store publish --sign-key` (for example with `vellmar-store
// serve`) and pass its public key. Use --benchmark_repetitions to see the noise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "base/sha256.h"
#include "content/asset_sync.h"
#include "content/signing_key.h"
#include "content/store_signature.h"
#include "content/store_trust.h"

namespace {

using namespace vellmar;

void BM_VerifyStatement(benchmark::State& state) {
  const SigningKey key = SigningKey::FromSeed(std::string(32, 'k'));
  const std::string manifest(200 * 1024, 'm');  // a manifest of about 2,000 files
  const SignedStatement statement{
      "channel",  "modern-win-x64",
      "1.4.0",    Sha256::Of(manifest),
      1765990000, StoreSignature::FormatTime(std::chrono::system_clock::now() + std::chrono::hours(24 * 30))};
  const std::string sidecar = StoreSignature::Sign(statement, std::span(&key, 1));
  const PublicKey trusted[] = {SigningKey::FromSeed(std::string(32, 'o')).Public(), key.Public()};
  for (auto _ : state) {
    SignedStatement verified = StoreSignature::Verify(sidecar, trusted);
    StoreSignature::RequireClaim(verified, {"channel", "modern-win-x64", "1.4.0"}, std::chrono::system_clock::now(),
                                 1765989999);
    if (state.range(0) != 0) StoreSignature::RequireDocument(verified, manifest);
    benchmark::DoNotOptimize(verified);
  }
}
BENCHMARK(BM_VerifyStatement)->ArgName("with_manifest_hash")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct SignedStore {
  std::string Url;
  std::string Channel;
  std::filesystem::path Dir;
  std::string Key;
};

void NoOpRun(benchmark::State& state, const SignedStore& store, bool required) {
  auto http = AssetSync::CreateHttpClient(32);
  auto trust = required ? StoreTrust::From(std::vector<std::string>{store.Key},
                                           store.Dir.parent_path() / "signature-bench-state.json")
                        : nullptr;
  SyncOptions options;
  options.Url = store.Url;
  options.Channel = store.Channel;
  options.Dir = store.Dir;
  options.Concurrency = 32;
  options.RequestsPerSecond = 0;
  LogSink quiet = [](const std::string&) {};
  for (auto _ : state) {
    AssetManifest manifest = AssetSync::FetchChannelManifestAsync(*http, store.Url, store.Channel, {}, trust.get());
    SyncResult result = AssetSync::Sync(*http, manifest, options, quiet, {});
    if (result.Fetched != 0) state.SkipWithError("the folder was not installed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc == 5) {
    static const SignedStore store{argv[1], argv[2], std::filesystem::absolute(argv[3]), argv[4]};
    try {
      SyncOptions options;
      options.Url = store.Url;
      options.Channel = store.Channel;
      options.Dir = store.Dir;
      options.RequestsPerSecond = 0;
      AssetSync::RunAsync(options);
    } catch (const std::exception& error) {
      std::cerr << ErrorText(error) << "\n";
      return 1;
    }
    benchmark::RegisterBenchmark("BM_NoOpRun/unsigned_required_no", [](benchmark::State& state) {
      NoOpRun(state, store, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_NoOpRun/signed_required_yes", [](benchmark::State& state) {
      NoOpRun(state, store, true);
    })->Unit(benchmark::kMillisecond);
  } else if (argc != 1) {
    std::cerr << "usage: signature_bench [benchmark flags] [<store-url> <channel> <dir> <public-key>]\n";
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
