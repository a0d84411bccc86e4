/*
 * Installs one version of a small store with AssetSync, publishes a second on a test server, syncs
 * again and checks from the server's request list and the run's log whether the large file was
 * rebuilt from ranges or downloaded whole. The fixture shares the server, install folder, HTTP
 * client, log and cancel source between the runs of a test. Publishing comes before syncing, since
 * object paths, faults and expected bytes are all derived from the files published last. Faults
 * are added after the first install, so that only later runs meet them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_sync.h"
#include "content/block_signature.h"
#include "support/full_regex.h"
#include "support/progress_wait.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using test::Fault;
using testing::Contains;
using testing::Not;
using testing::StartsWith;

constexpr std::size_t kDeltaBlock = 64 << 10;
constexpr std::int64_t kDeltaMin = 1 << 20;

/// A 3 MiB archive whose second version changes 12 scattered blocks and inserts 1 KiB in the middle.
std::string Archive(int version) {
  // Both versions start from the same 48 * 65536 = 3145728 bytes, so version 2 differs only by the
  // edits below.
  std::string bytes = test::Content(48 * kDeltaBlock, 1);
  if (version == 1) return bytes;
  // Blocks 1, 5, 9 and so on up to 45 get 300 new bytes each, 12 blocks in all. Starting at offset
  // 500 keeps each edit inside its block, and replacing equal lengths moves nothing.
  for (std::size_t block = 1; block < 48; block += 4)
    bytes.replace(block * kDeltaBlock + 500, 300, test::Content(300, 50));
  // Everything behind the insertion moves by 1024 bytes, so old data there can only be reused if
  // it is found away from its former block offset. The size grows to 3146752.
  return bytes.insert(24 * kDeltaBlock + 100, test::Content(1024, 60));
}

class DeltaSyncTest : public testing::Test {
 protected:
  void Publish(int version) {
    m_files = {{"big.pak", Archive(version)}, {"small.txt", "v" + std::to_string(version)}};
    test::PutStore(m_server, "/store/", "beta", std::to_string(version) + ".0.0", m_files);
    for (const auto& [path, content] : m_files) {
      // The same threshold as the default of Sync, so the two-byte small.txt gets no signature.
      if (static_cast<std::int64_t>(content.size()) < kDeltaMin) continue;
      BlockSignatureBuilder builder(static_cast<std::int64_t>(content.size()),
                                    BlockSignature::BlockSizeFor(static_cast<std::int64_t>(content.size())));
      builder.Update(content.data(), content.size());
      m_server.Put(SignaturePath(content), builder.Finish().Serialize());
    }
  }

  static std::string ObjectPath(const std::string& content) {
    return "/store/" + AssetChannel::ObjectKey(Sha256::Of(content));
  }
  static std::string SignaturePath(const std::string& content) {
    return "/store/" + BlockSignature::KeyOf(Sha256::Of(content));
  }

  SyncResult Sync(std::int64_t deltaMin = kDeltaMin) {
    // Emptied first, so that checks on the log see the latest run only.
    m_log.clear();
    SyncOptions options = test::FastOptions(m_server, "/store/", m_dir->Path(), m_log);
    options.Channel = "beta";
    options.Http = m_http;
    options.DeltaMinBytes = deltaMin;
    // The token is taken anew on each call, which lets a test replace m_cancel between two runs.
    options.Cancel = m_cancel.get_token();
    return AssetSync::RunAsync(options);
  }

  /// Installs the first version, publishes the second and forgets the requests so far.
  void InstallFirstThenPublishSecond() {
    Publish(1);
    Sync();
    Publish(2);
    m_server.ClearRequests();
  }

  std::filesystem::path Dir() const { return m_dir->Path(); }

  // Fits only after version 2 was published and synced, as the recorded version is compared with
  // 2.0.0. A failed ASSERT leaves this helper but not the calling test.
  void ExpectInstalled() {
    for (const auto& [path, content] : m_files) EXPECT_EQ(test::ReadFile(Dir() / path), content) << path;
    auto state = InstallState::Read(m_dir->Path());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Version, "2.0.0");
  }

  test::StoreServer m_server;
  // Trusts the certificate of m_server, which therefore has to be declared, and so constructed,
  // before this member.
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(8, {m_server.CaPem()});
  // Held by pointer so that a test can swap in an empty folder for each of its cases.
  std::unique_ptr<test::TempDir> m_dir = std::make_unique<test::TempDir>();
  test::Files m_files;
  std::vector<std::string> m_log;
  std::stop_source m_cancel;
};

TEST_F(DeltaSyncTest, AChangedLargeFileIsRebuiltFromItsOlderVersionWithRangedRequests) {
  InstallFirstThenPublishSecond();
  const std::string& big = m_files["big.pak"];
  SyncResult result = Sync();
  ExpectInstalled();
  // Both files differ between the versions: big.pak comes as a delta, small.txt as a whole.
  EXPECT_EQ(result.Fetched, 2);
  // The plan and the progress count what is fetched, not the file's size.
  EXPECT_EQ(result.DownloadedBytes, result.FetchBytes);
  EXPECT_LT(result.FetchBytes, static_cast<std::int64_t>(big.size()) / 3);
  EXPECT_THAT(m_log, Contains(StartsWith("delta big.pak: ")));
  EXPECT_THAT(m_log, Contains(testing::EndsWith(" de 3.0 MB")));
  EXPECT_EQ(m_server.RequestsTo(SignaturePath(big)).size(), 1u);
  auto ranged = m_server.RequestsTo(ObjectPath(big));
  ASSERT_FALSE(ranged.empty());
  // The 12 edited blocks and the insertion are 13 separate places, so more requests would mean
  // that unchanged data is fetched or that neighbouring bytes are split up.
  EXPECT_LE(ranged.size(), 13u);
  for (const auto& request : ranged) {
    EXPECT_THAT(request.Range, test::MatchesFully("bytes=[0-9]+-[0-9]+"));
    EXPECT_EQ(request.Status, 206);
  }
  // A file below the threshold is downloaded whole, without a signature.
  EXPECT_TRUE(m_server.RequestsTo(SignaturePath(m_files["small.txt"])).empty());
}

TEST_F(DeltaSyncTest, EveryFaultFallsBackToAPlainDownload) {
  // Damage that would spoil a plain download too is limited to one request by Times = 1, so that
  // the fallback gets a good answer. Ignoring or moving a range needs no such limit, because the
  // fallback sends no range.
  struct Case {
    const char* name;
    std::function<void(test::StoreServer&, const std::string& object, const std::string& signature)> arrange;
  } cases[] = {
      {"no signature", [](auto& server, auto&, auto& signature) { server.Remove(signature); }},
      {"signature answers 500",
       [](auto& server, auto&, auto& signature) { server.AddFault({.Path = signature, .Status = 500}); }},
      {"damaged signature",
       [](auto& server, auto&, auto& signature) { server.AddFault({.Path = signature, .FlipBytes = 40}); }},
      {"signature longer than its header says",
       [](auto& server, auto&, auto& signature) { server.AddFault({.Path = signature, .ExtraBytes = 5000}); }},
      {"server ignores ranges",
       [](auto& server, auto& object, auto&) { server.AddFault({.Path = object, .IgnoreRange = true}); }},
      {"range answered from elsewhere",
       [](auto& server, auto& object, auto&) { server.AddFault({.Path = object, .RangeFrom = 0}); }},
      {"wrong bytes in a range",
       [](auto& server, auto& object, auto&) { server.AddFault({.Path = object, .Times = 1, .FlipBytes = 10}); }},
      {"range cut off",
       [](auto& server, auto& object, auto&) { server.AddFault({.Path = object, .Times = 1, .ResetAfter = 100}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir = std::make_unique<test::TempDir>();
    m_server.ClearFaults();
    InstallFirstThenPublishSecond();
    // Taken after the second publish, because the faults must be bound to the paths of the new
    // content.
    const std::string& big = m_files["big.pak"];
    c.arrange(m_server, ObjectPath(big), SignaturePath(big));
    SyncResult result = Sync();
    ExpectInstalled();
    EXPECT_EQ(result.Failed, 0);
    EXPECT_THAT(m_log, Not(Contains(StartsWith("delta "))));
    // Falling back is not a retry: neither a finished delta nor a further attempt may show up in
    // the log.
    EXPECT_THAT(m_log, Not(Contains(StartsWith("tentativa "))));
    auto requests = m_server.RequestsTo(ObjectPath(big));
    ASSERT_FALSE(requests.empty());
    // Ranged requests may come before, but the last one must ask for the whole object.
    EXPECT_EQ(requests.back().Range, "");
  }
}

TEST_F(DeltaSyncTest, TurnedOffOrUnsignedStoresDownloadAsBefore) {
  InstallFirstThenPublishSecond();
  const std::string& big = m_files["big.pak"];
  // A threshold of 0 turns deltas off, although the signature of big.pak is on the server. The
  // total is then 3146752 + 2 bytes.
  SyncResult result = Sync(0);
  ExpectInstalled();
  EXPECT_EQ(result.DownloadedBytes, static_cast<std::int64_t>(big.size() + m_files["small.txt"].size()));
  EXPECT_TRUE(m_server.RequestsTo(SignaturePath(big)).empty());
  EXPECT_EQ(m_server.RequestsTo(ObjectPath(big)).size(), 1u);
}

TEST_F(DeltaSyncTest, AnInterruptedDeltaLeavesTheOlderFileAndTheNextRunResumesIt) {
  InstallFirstThenPublishSecond();
  const std::string big = m_files["big.pak"];
  const std::string object = ObjectPath(big);
  // The first two batches of ranged requests (one, then eight) are answered, the first one of the
  // next batch stalls.
  m_server.AddFault({.Path = object, .Times = 9});
  // Faults on one path are used up in order: nine requests pass through the entry above, the tenth
  // gets 10 bytes and then nothing more.
  m_server.AddFault({.Path = object, .StallAfter = 10});
  const std::filesystem::path tmp = AssetSync::TempOf(
      Dir() / "big.pak", {static_cast<std::int64_t>(big.size()), Sha256Digest::Parse(Sha256::Of(big))});
  // Cancelled once the stalled request has come and the new file has its first bytes on disk.
  std::atomic<bool> stalled = false;
  // Sync blocks this thread, so another one has to cancel it. It requests the stop even when the
  // wait runs out, or Sync could hang on the stalled request; the outcome is kept in `stalled` and
  // checked later.
  std::jthread canceller([&] {
    stalled = test::WaitForProgress([&] {
      std::error_code error;
      const std::uintmax_t written = std::filesystem::file_size(tmp, error);
      // On an error file_size returns the largest value, so `written > 0` means nothing without
      // the check of `error`.
      return m_server.RequestsTo(object).size() >= 10 && !error && written > 0;
    });
    m_cancel.request_stop();
  });
  EXPECT_THROW(Sync(), CancelledError);
  canceller.join();
  ASSERT_TRUE(stalled) << "the delta did not reach its stalled request with bytes written within "
                       << test::kProgressBound.count() << " s";
  EXPECT_EQ(test::ReadFile(Dir() / "big.pak"), Archive(1));
  ASSERT_TRUE(std::filesystem::exists(tmp));
  const auto prefix = static_cast<std::size_t>(std::filesystem::file_size(tmp));
  EXPECT_GT(prefix, 0u);
  // The partial file must be an exact beginning of the new content, as the next run continues from
  // its length.
  EXPECT_EQ(test::ReadFile(tmp), big.substr(0, prefix));

  m_server.ClearFaults();
  m_server.ClearRequests();
  // A stop source cannot be reset once stopped, so the second run needs a new one.
  m_cancel = std::stop_source();
  Sync();
  ExpectInstalled();
  EXPECT_THAT(m_log, Contains(StartsWith("delta big.pak: ")));
  auto requests = m_server.RequestsTo(object);
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    // Skips the six characters of "bytes="; stoull then stops at the hyphen, so
    // "bytes=131072-196607" gives 131072. A request without a range would make substr throw and
    // fail the test.
    std::size_t first = std::stoull(request.Range.substr(6));
    EXPECT_GE(first, prefix) << request.Range;
  }
}

}  // namespace
}  // namespace vellmar
