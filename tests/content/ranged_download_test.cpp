/*
 * Checks the download of one object through several ranged requests: how the bytes are split into
 * pieces, what an attempt leaves in the temporary file and its record, and when
 * ObjectDownloader::Download uses one stream instead. Split is tested as plain arithmetic, the
 * fixture's Run makes one ranged attempt with small pieces, and the remaining tests go through
 * Download. A failed attempt must report net zero, and on resume the record decides which bytes
 * are kept. Objects are compared byte for byte, because pieces may arrive in any order.
 */
#include "content/ranged_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/error.h"
#include "base/sha256.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using test::Fault;

constexpr std::int64_t kObjectSize = 1000000;

/// Small pieces, so that an object of a megabyte takes many ranged requests.
RangedDownload::Settings SmallPieces() {
  // With pieces of at most 131072 bytes, the 1000000-byte object needs at least 8 requests, enough
  // to keep all four streams busy.
  return {.MinBytes = 65536, .MaxPieceBytes = 131072, .MinPieceBytes = 16384, .Streams = 4};
}

/// Pieces must tile [from, size) in order.
void ExpectTiles(const std::vector<ByteRange>& pieces, std::int64_t from, std::int64_t size) {
  std::int64_t at = from;
  for (const auto& piece : pieces) {
    EXPECT_EQ(piece.Start, at);
    EXPECT_GT(piece.End, piece.Start);
    at = piece.End;
  }
  // When from is already at or past size there are no pieces and at stays at from, hence the max.
  EXPECT_EQ(at, std::max(from, size));
}

TEST(RangedDownloadSplitTest, PiecesTileTheRestAndShrinkTowardsTheEnd) {
  // The expected lengths are a quarter of what is left, rounded down and held between 4 and 32:
  // 150 / 4 = 37 is capped to 32, then 118 / 4 = 29 and 89 / 4 = 22. With 10 left, 2 is raised to
  // 4, and the last 6, less than two minimal pieces, go out as one.
  const RangedDownload::Settings settings{.MinBytes = 0, .MaxPieceBytes = 32, .MinPieceBytes = 4, .Streams = 2};
  struct Case {
    const char* name;
    // Lengths depend on what is left and not on the offset, so starting at 140 gives the same two
    // pieces that end the first case.
    std::int64_t from;
    std::int64_t size;
    std::vector<ByteRange> expected;
  } cases[] = {
      {"large: full pieces first, then shrinking, the last one absorbs a short tail",
       0,
       150,
       {{0, 32},
        {32, 61},
        {61, 83},
        {83, 99},
        {99, 111},
        {111, 120},
        {120, 127},
        {127, 132},
        {132, 136},
        {136, 140},
        {140, 144},
        {144, 150}}},
      {"resumed from an offset", 140, 150, {{140, 144}, {144, 150}}},
      {"shorter than two minimal pieces: one piece", 0, 7, {{0, 7}}},
      {"nothing left", 150, 150, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = RangedDownload::Split(c.from, c.size, settings);
    EXPECT_EQ(pieces, c.expected);
    ExpectTiles(pieces, c.from, c.size);
  }
}

TEST(RangedDownloadSplitTest, DefaultSettingsKeepPiecesWithinTheirBounds) {
  RangedDownload::Settings settings;
  const std::int64_t size = std::int64_t{500} << 20;
  auto pieces = RangedDownload::Split(12345, size, settings);
  ExpectTiles(pieces, 12345, size);
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.Length(), settings.MaxPieceBytes);
    EXPECT_GE(piece.Length(), settings.MinPieceBytes);
  }
  EXPECT_EQ(pieces.front().Length(), settings.MaxPieceBytes);
  // The last piece may exceed the minimum because it takes in a tail too short to stand alone, but
  // two full minimal pieces would have been split.
  EXPECT_LT(pieces.back().Length(), 2 * settings.MinPieceBytes);
}

class RangedDownloadTest : public testing::Test {
 protected:
  // The digest is computed from m_content, so m_content must stay declared before m_entry.
  RangedDownloadTest()
      : m_content(test::Content(kObjectSize, 11)), m_entry{kObjectSize, Sha256Digest::Parse(Sha256::Of(m_content))} {
    m_server.Put("/obj", m_content);
  }

  /// One ranged attempt, the temporary file holding `present`; adds what it reports to m_reported.
  RangedDownload::Outcome Run(const std::vector<ByteRange>& present, const ManifestEntry& entry) {
    RangedDownload ranged(*m_http, m_gate, SmallPieces());
    // BaseUrl ends in a slash, so the one that begins m_path is dropped. The attempt writes to the
    // temporary file only; moving it into place is left to ObjectDownloader.
    return ranged.Run(m_server.BaseUrl() + m_path.substr(1), "data/a.bin", entry, Tmp(), present,
                      [&](std::int64_t bytes) { m_reported += bytes; }, {});
  }
  RangedDownload::Outcome Run(const std::vector<ByteRange>& present = {}) { return Run(present, m_entry); }

  // Named after m_entry even when Run gets another entry, so the wrong-content test still looks at
  // the file its attempt wrote.
  std::filesystem::path Tmp() const { return ObjectDownloader::TempOf(m_dir / "a.bin", m_entry); }
  std::filesystem::path Record() const { return RangeRecord::PathOf(Tmp()); }

  /// Serves the object at a path of its own, so that late requests of an earlier case cannot take
  /// the faults of the next one; the faults' paths are set to it.
  void NewPath(const std::vector<Fault>& faults) {
    m_path = "/obj-" + std::to_string(++m_paths);
    m_server.Put(m_path, m_content);
    // Copied, because the path is filled in here and the caller's list is const.
    for (Fault fault : faults) {
      fault.Path = m_path;
      m_server.AddFault(fault);
    }
  }

  /// The Range headers the server received, in order.
  std::vector<std::string> Ranges() const {
    std::vector<std::string> ranges;
    for (const auto& request : m_server.RequestsTo(m_path)) ranges.push_back(request.Range);
    return ranges;
  }

  test::StoreServer m_server{{}, test::Scheme::Http};
  std::shared_ptr<HttpClient> m_http = StoreTransport::CreateHttpClient(8, {});
  RateGate m_gate{0};
  test::TempDir m_dir;
  std::string m_content;
  ManifestEntry m_entry;
  // Atomic so that several streams can report at once.
  std::atomic<std::int64_t> m_reported = 0;
  std::string m_path = "/obj";
  int m_paths = 0;
};

TEST_F(RangedDownloadTest, PiecesJoinIntoTheVerifiedObject) {
  EXPECT_EQ(Run(), RangedDownload::Outcome::Done);
  EXPECT_EQ(test::ReadFile(Tmp()), m_content);
  EXPECT_EQ(m_reported, kObjectSize);
  auto pieces = RangedDownload::Split(0, kObjectSize, SmallPieces());
  std::vector<std::string> expected;
  for (const auto& piece : pieces) {
    // ByteRange ends are exclusive but those in a Range header are inclusive: {0, 200000} is asked
    // for as "bytes=0-199999".
    expected.push_back("bytes=" + std::to_string(piece.Start) + "-" + std::to_string(piece.End - 1));
  }
  EXPECT_THAT(Ranges(), testing::UnorderedElementsAreArray(expected));
  // The streams race, so the other requests have no fixed order. The first piece goes out ahead of
  // them, since its answer shows whether the server honours ranges.
  EXPECT_EQ(Ranges().front(), expected.front());
}

TEST_F(RangedDownloadTest, ServerThatIgnoresRangesLeavesTheWorkToOneStream) {
  NewPath({{.IgnoreRange = true}});
  test::WriteFile(Tmp(), m_content.substr(0, 100000));
  EXPECT_EQ(Run({{0, 100000}}), RangedDownload::Outcome::RangesIgnored);
  // Nothing from the full-object answer may be written here: the 100000 bytes must survive for the
  // single stream to resume from.
  EXPECT_EQ(test::ReadFile(Tmp()), m_content.substr(0, 100000));
  EXPECT_EQ(RangeRecord::Inspect(Tmp(), kObjectSize).Ranges, (std::vector<ByteRange>{{0, 100000}}));
  EXPECT_EQ(m_reported, 0);
  // The other pieces must not be requested once the first answer has shown that ranges are
  // ignored.
  EXPECT_EQ(m_server.RequestsTo(m_path).size(), 1u);
}

TEST_F(RangedDownloadTest, FailedAttemptsReportNothingAndKeepWhatTheRecordVouchesFor) {
  struct Case {
    const char* name;
    // Taken in order: an entry that sets only Times lets that many requests through normally, and
    // the next entry applies after them. {.Times = 1} followed by a 503 therefore fails the second
    // request, not the first.
    std::vector<Fault> faults;
    ErrorKind kind;
    bool tmpKept;
  } cases[] = {
      {"server error on a later piece", {{.Times = 1}, {.Status = 503}}, ErrorKind::HttpStatus, true},
      {"connection reset before a later piece's first byte",
       {{.Times = 1}, {.Times = 1, .ResetAfter = 0}},
       ErrorKind::HttpRequest,
       true},
      {"range not satisfiable", {{.Status = 416}}, ErrorKind::HttpStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewPath(c.faults);
    // The temporary name depends on the digest, which all cases share, so the file and its record
    // would carry over into the next case.
    std::filesystem::remove(Tmp());
    RangeRecord::Forget(Tmp());
    m_reported = 0;
    try {
      Run();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), c.kind) << error.what();
    }
    EXPECT_EQ(m_reported, 0);
    EXPECT_EQ(std::filesystem::exists(Tmp()), c.tmpKept);
    if (!c.tmpKept) continue;
    // Whatever the file holds, the ranges the next attempt trusts are the object's own.
    const PartialFile partial = RangeRecord::Inspect(Tmp(), kObjectSize);
    const std::string kept = test::ReadFile(Tmp());
    // The piece that failed must not be counted as present.
    EXPECT_LT(partial.Covered(), kObjectSize);
    for (const ByteRange& range : partial.Ranges) {
      // Inspect clips ranges to the file's length, so start cannot lie beyond the end of kept,
      // where substr would throw.
      auto start = static_cast<std::size_t>(range.Start);
      auto length = static_cast<std::size_t>(range.Length());
      // EXPECT_TRUE on the comparison keeps a mismatch from printing the whole strings, as
      // EXPECT_EQ would.
      EXPECT_TRUE(kept.substr(start, length) == m_content.substr(start, length));
    }
  }
}

TEST_F(RangedDownloadTest, WrongContentLeavesOnlyTheMarkToFetchOneStream) {
  // The size is right, so every piece arrives and only the final digest check can fail.
  ManifestEntry wrong{kObjectSize, Sha256Digest::Parse(std::string(64, 'a'))};
  try {
    Run({}, wrong);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
    EXPECT_THAT(error.what(), testing::StartsWith("conteúdo não confere em data/a.bin: 1000000 bytes, sha256 "));
  }
  EXPECT_EQ(m_reported, 0);
  // After a digest mismatch nobody can tell which piece was wrong, so all of them go.
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
  const PartialFile partial = RangeRecord::Inspect(Tmp(), kObjectSize);
  // Asking for the same ranges again could bring the same wrong bytes, so the mark that outlives
  // the file steers the next attempt to a single stream.
  EXPECT_TRUE(partial.OneStream);
  EXPECT_TRUE(partial.Ranges.empty());
}

TEST_F(RangedDownloadTest, DownloadResumesWhatTheRecordNamesWhateverTheObjectsSize) {
  struct Case {
    const char* name;
    std::vector<ByteRange> recorded;
    // A single gap reaching the end is fetched with an open range, "bytes=300000-". Gaps with kept
    // bytes after them get closed ranges: {0, 300000} and {600000, 700000} leave 300000-599999 and
    // 700000-999999.
    std::vector<std::string> requested;
  } cases[] = {
      {"a prefix: one stream from its end, the rest of the file cut off", {{0, 300000}}, {"bytes=300000-"}},
      {"holes: ranged requests for them alone",
       {{0, 300000}, {600000, 700000}},
       {"bytes=300000-599999", "bytes=700000-999999"}},
      {"a hole at the start", {{200000, 1000000}}, {"bytes=0-199999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewPath({});
    m_reported = 0;
    // What the record does not name is garbage, as pieces cut short by a killed process leave it.
    std::string kept(static_cast<std::size_t>(kObjectSize), '#');
    for (const ByteRange& range : c.recorded) {
      auto start = static_cast<std::size_t>(range.Start);
      // Source and target offsets are equal, so each recorded range holds the object's own bytes
      // at their final position.
      kept.replace(start, static_cast<std::size_t>(range.Length()), m_content, start,
                   static_cast<std::size_t>(range.Length()));
    }
    // The file already has the object's full length, so only the record can tell that parts of it
    // are still to be fetched.
    test::WriteFile(Tmp(), kept);
    auto record = RangeRecord::Open(Tmp(), kObjectSize);
    record.Write(c.recorded);
    record.Close();

    const auto dest = m_dir / "a.bin";
    ObjectDownloader::Download(*m_http, m_gate, m_server.BaseUrl() + m_path.substr(1), "a.bin", m_entry, dest,
                               [&](std::int64_t bytes) { m_reported += bytes; }, {});
    EXPECT_TRUE(test::ReadFile(dest) == m_content);
    EXPECT_THAT(Ranges(), testing::UnorderedElementsAreArray(c.requested));
    // Bytes taken over from the earlier run count as progress too, so the sum is the full size
    // although fewer bytes were requested.
    EXPECT_EQ(m_reported, kObjectSize);
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    EXPECT_FALSE(std::filesystem::exists(Record()));
  }
}

TEST_F(RangedDownloadTest, OneConnectionPerServerOrASmallRestIsNotSplit) {
  RangedDownload ranged(*m_http, m_gate, SmallPieces());
  // The lower bound is inclusive: exactly MinBytes is still worth splitting, one byte less is not.
  EXPECT_TRUE(ranged.Worthwhile(65536));
  EXPECT_FALSE(ranged.Worthwhile(65535));
  auto single = StoreTransport::CreateHttpClient(1, {});
  EXPECT_FALSE(RangedDownload(*single, m_gate, SmallPieces()).Worthwhile(kObjectSize));
}

/// Objects large enough for the default settings go through ranged streams inside
/// ObjectDownloader::Download, and fall back to one stream when the server ignores ranges.
TEST(RangedDownloadLargeObjectTest, DownloadSplitsLargeObjectsAndFallsBackWhenRangesAreIgnored) {
  // Just above the default threshold, so Download chooses ranged streams without being given
  // settings.
  const std::int64_t size = RangedDownload::Settings{}.MinBytes + 12345;
  const std::string content = test::Content(static_cast<std::size_t>(size), 5);
  const ManifestEntry entry{size, Sha256Digest::Parse(Sha256::Of(content))};
  struct Case {
    const char* name;
    bool ignoreRange;
    std::size_t requests;
  } cases[] = {
      {"ranges honoured", false, RangedDownload::Split(0, size, {}).size()},
      {"ranges ignored: one probe, then one plain request", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreServer server({}, test::Scheme::Http);
    server.Put("/big", content);
    if (c.ignoreRange) server.AddFault({.Path = "/big", .IgnoreRange = true});
    auto http = StoreTransport::CreateHttpClient(8, {});
    RateGate gate(0);
    test::TempDir dir;
    std::atomic<std::int64_t> reported = 0;
    ObjectDownloader::Download(*http, gate, server.BaseUrl() + "big", "big.bin", entry, dir / "big.bin",
                               [&](std::int64_t bytes) { reported += bytes; }, {});
    EXPECT_EQ(reported, size);
    EXPECT_TRUE(test::ReadFile(dir / "big.bin") == content);
    EXPECT_EQ(server.RequestsTo("/big").size(), c.requests);
    // A single directory entry means that neither the temporary file nor its record was left
    // beside big.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

/// A large object interrupted or failing in many ways ends byte-exact, and the server serves it
/// about once: the file plus what was in flight when it was cut off.
TEST(RangedResumeTest, InterruptedOrFailingDownloadsKeepWhatArrived) {
  constexpr std::int64_t kSize = std::int64_t{4} << 20;
  const RangedDownload::Settings settings{
      .MinBytes = 65536, .MaxPieceBytes = 131072, .MinPieceBytes = 32768, .Streams = 4, .RecordEveryBytes = 65536};
  // What the streams may have requested but not yet recorded when a run is cut off: 4 * 131072 =
  // 524288 bytes.
  const std::int64_t inFlight = settings.Streams * settings.MaxPieceBytes;
  const std::string content = test::Content(static_cast<std::size_t>(kSize), 17);
  const ManifestEntry entry{kSize, Sha256Digest::Parse(Sha256::Of(content))};
  const std::int64_t stalled = 65536;  // what a stalled answer sends before it stops
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    // Must be reachable with one stream stalled. Its piece of at most 131072 bytes stops after
    // 65536, so up to 65536 bytes never arrive and 4128768 of the 4194304 can; the highest
    // threshold used is 4096000.
    std::int64_t interruptAt;  // stop the first run once this many bytes arrived; 0: never
    // When every ranged answer is wrong, the object is served once in pieces and once more as a
    // single stream, so a whole extra size is allowed.
    std::int64_t allowance;    // bytes served beyond the file
  } cases[] = {
      {"interrupted before the first piece ends", {{.Times = 1, .StallAfter = stalled}}, kSize * 2 / 5, inFlight},
      {"interrupted between pieces, one stream stalled",
       {{.Times = 2}, {.Times = 1, .StallAfter = stalled}},
       kSize / 2,
       inFlight},
      {"interrupted during the last piece, an early stream stalled",
       {{.Times = 1}, {.Times = 1, .StallAfter = stalled}},
       kSize - stalled - 32768,
       inFlight},
      {"every connection dropped after 40 KiB", {{.ResetAfter = 40960}}, 0, inFlight},
      {"every ranged answer carries wrong bytes", {{.FlipBytes = 1, .RangedOnly = true}}, 0, kSize + inFlight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreServer server({}, test::Scheme::Http);
    server.Put("/big", content);
    for (Fault fault : c.faults) {
      fault.Path = "/big";
      server.AddFault(fault);
    }
    auto http = StoreTransport::CreateHttpClient(8, {});
    RateGate gate(0);
    test::TempDir dir;
    const auto dest = dir / "big.bin";
    std::atomic<std::int64_t> reported = 0;
    std::stop_source stop;
    auto download = [&](const std::stop_token& cancel) {
      ObjectDownloader::Download(
          *http, gate, server.BaseUrl() + "big", "big.bin", entry, dest,
          [&](std::int64_t bytes) {
            // += yields the new total, so the report that crosses the threshold requests the stop.
            // The second condition is needed because a threshold of 0 would otherwise stop at the
            // first report.
            if ((reported += bytes) >= c.interruptAt && c.interruptAt > 0) stop.request_stop();
          },
          cancel, ObjectDownloader::WriteOut::Start, ObjectDownloader::Place::Unknown, settings);
      return true;
    };
    if (c.interruptAt > 0) {
      EXPECT_THROW(download(stop.get_token()), CancelledError);
      // Cleared only after an interruption, so the resumed run is not stalled. Cases without one
      // keep their faults and must finish in spite of them.
      server.ClearFaults();
    }
    // An empty stop token is passed, because stop has already been triggered in the interrupted
    // cases and would cancel this run at once.
    EXPECT_NO_THROW(StoreTransport::WithRetry([&] { return download({}); }, 2, 0, {}, {}));
    EXPECT_TRUE(test::ReadFile(dest) == content);
    // The counter is not reset between runs, so the sum fits only if the interrupted run took back
    // what it had reported.
    EXPECT_EQ(reported, kSize);
    // Counts all runs together: with 524288 allowed, at most 4718592 bytes. Starting over after an
    // interruption at 1677721 would come to about 5872025 and fail.
    EXPECT_LE(static_cast<std::int64_t>(server.ServedBytes()), kSize + c.allowance);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

}  // namespace
}  // namespace vellmar
