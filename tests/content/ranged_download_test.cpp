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
  EXPECT_EQ(at, std::max(from, size));
}

TEST(RangedDownloadSplitTest, PiecesTileTheRestAndShrinkTowardsTheEnd) {
  const RangedDownload::Settings settings{.MinBytes = 0, .MaxPieceBytes = 32, .MinPieceBytes = 4, .Streams = 2};
  struct Case {
    const char* name;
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
  EXPECT_LT(pieces.back().Length(), 2 * settings.MinPieceBytes);
}

/// The record as the download writes it.
std::string RecordText(std::int64_t prefix) {
  std::string digits = std::to_string(prefix);
  return std::string(20 - digits.size(), '0') + digits + "\n";
}

TEST(RangedDownloadResumeTest, ResumableLengthTrustsOnlyTheRecordedPrefix) {
  using Text = std::optional<std::string>;
  struct Case {
    const char* name;
    Text tmp;
    Text record;
    std::int64_t expected;
    Text kept;  // the temporary file afterwards
  } cases[] = {
      {"no temporary file", {}, {}, -1, {}},
      {"written front to back, no record", "abcdef", {}, 6, "abcdef"},
      {"pieces beyond the recorded prefix are cut off", std::string("abc\0\0\0ghij", 10), RecordText(3), 3, "abc"},
      {"record longer than the file", "abcd", RecordText(9), 4, "abcd"},
      {"unreadable record trusts nothing", "abcdef", "3\n", 0, ""},
      {"record without a temporary file", {}, RecordText(3), -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto tmp = dir / "a.bin.zd-tmp-000000000000";
    if (c.tmp) test::WriteFile(tmp, *c.tmp);
    if (c.record) test::WriteFile(RangedDownload::RecordOf(tmp), *c.record);
    EXPECT_EQ(RangedDownload::ResumableLength(tmp), c.expected);
    EXPECT_FALSE(std::filesystem::exists(RangedDownload::RecordOf(tmp)));
    EXPECT_EQ(std::filesystem::exists(tmp), c.kept.has_value());
    if (c.kept) {
      EXPECT_EQ(test::ReadFile(tmp), *c.kept);
    }
  }
}

class RangedDownloadTest : public testing::Test {
 protected:
  RangedDownloadTest()
      : m_content(test::Content(kObjectSize, 11)), m_entry{kObjectSize, Sha256Digest::Parse(Sha256::Of(m_content))} {
    m_server.Put("/obj", m_content);
  }

  /// One ranged attempt from `have` (whose bytes must already be in the temporary file); adds what
  /// it reports to m_reported.
  RangedDownload::Outcome Run(std::int64_t have, const ManifestEntry& entry,
                              const std::function<void()>& onProgress = {}, const std::stop_token& cancel = {}) {
    Sha256 hash;
    hash.Update(std::string_view(m_content).substr(0, static_cast<std::size_t>(have)));
    RangedDownload ranged(*m_http, m_gate, SmallPieces());
    return ranged.Run(
        m_server.BaseUrl() + m_path.substr(1), "data/a.bin", entry, Tmp(), have, hash,
        [&](std::int64_t bytes) {
          m_reported += bytes;
          if (onProgress) onProgress();
        },
        cancel);
  }
  RangedDownload::Outcome Run(std::int64_t have = 0) { return Run(have, m_entry); }

  std::filesystem::path Tmp() const { return ObjectDownloader::TempOf(m_dir / "a.bin", m_entry); }
  std::filesystem::path Record() const { return RangedDownload::RecordOf(Tmp()); }

  /// Serves the object at a path of its own, so that late requests of an earlier case cannot take
  /// the faults of the next one; the faults' paths are set to it.
  void NewPath(const std::vector<Fault>& faults) {
    m_path = "/obj-" + std::to_string(++m_paths);
    m_server.Put(m_path, m_content);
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
    expected.push_back("bytes=" + std::to_string(piece.Start) + "-" + std::to_string(piece.End - 1));
  }
  EXPECT_THAT(Ranges(), testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(Ranges().front(), expected.front());
}

TEST_F(RangedDownloadTest, ServerThatIgnoresRangesLeavesTheWorkToOneStream) {
  NewPath({{.IgnoreRange = true}});
  test::WriteFile(Tmp(), m_content.substr(0, 100000));
  EXPECT_EQ(Run(100000), RangedDownload::Outcome::RangesIgnored);
  EXPECT_EQ(test::ReadFile(Tmp()), m_content.substr(0, 100000));
  EXPECT_FALSE(std::filesystem::exists(Record()));
  EXPECT_EQ(m_reported, 0);
  EXPECT_EQ(m_server.RequestsTo(m_path).size(), 1u);
}

TEST_F(RangedDownloadTest, FailedAttemptsReportNothingAndKeepOnlyWhatTheRecordVouchesFor) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    ErrorKind kind;
    bool tmpKept;
  } cases[] = {
      {"server error on a later piece", {{.Times = 1}, {.Status = 503}}, ErrorKind::HttpStatus, true},
      {"connection reset in a later piece",
       {{.Times = 1}, {.Times = 1, .ResetAfter = 5000}},
       ErrorKind::HttpRequest,
       true},
      {"range not satisfiable", {{.Status = 416}}, ErrorKind::HttpStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewPath(c.faults);
    std::filesystem::remove(Tmp());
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
    // Whatever the file holds, the prefix the next attempt trusts is the object's own.
    std::int64_t prefix = RangedDownload::ResumableLength(Tmp());
    ASSERT_GE(prefix, 0);
    EXPECT_LT(prefix, kObjectSize);
    EXPECT_EQ(test::ReadFile(Tmp()), m_content.substr(0, static_cast<std::size_t>(prefix)));
  }
}

TEST_F(RangedDownloadTest, InterruptedDownloadResumesExactlyFromTheRecordedPrefix) {
  struct Case {
    const char* name;
    bool resumeRanged;
  } cases[] = {{"resumed by ranged streams", true}, {"resumed by one stream", false}};
  const auto first = RangedDownload::Split(0, kObjectSize, SmallPieces()).front();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first piece arrives whole, a later one stalls while every other piece arrives; then the
    // run is stopped, as a closed launcher would stop it: the file holds pieces out of order.
    NewPath({{.Times = 1}, {.Times = 1, .StallAfter = 5000}});
    m_reported = 0;
    std::stop_source stop;
    auto stopNearTheEnd = [&] {
      if (m_reported >= kObjectSize - SmallPieces().MaxPieceBytes) stop.request_stop();
    };
    EXPECT_THROW(Run(0, m_entry, stopNearTheEnd, stop.get_token()), CancelledError);
    EXPECT_EQ(m_reported, 0);
    EXPECT_GT(static_cast<std::int64_t>(std::filesystem::file_size(Tmp())), first.End);
    m_server.ClearFaults();
    m_server.ClearRequests();
    const std::string record = test::ReadFile(Record());
    ASSERT_EQ(record.size(), 21u);
    const std::int64_t prefix = std::stoll(record);
    EXPECT_GE(prefix, first.End);
    EXPECT_LT(prefix, kObjectSize);

    if (c.resumeRanged) {
      ASSERT_EQ(RangedDownload::ResumableLength(Tmp()), prefix);
      EXPECT_EQ(Run(prefix), RangedDownload::Outcome::Done);
      EXPECT_EQ(test::ReadFile(Tmp()), m_content);
      const auto next = RangedDownload::Split(prefix, kObjectSize, SmallPieces()).front();
      EXPECT_EQ(Ranges().front(), "bytes=" + std::to_string(prefix) + "-" + std::to_string(next.End - 1));
      std::filesystem::remove(Tmp());
      RangedDownload::ForgetRecord(Tmp());
    } else {
      // An object this small is not split by default: the plain download takes the same rule.
      const auto dest = m_dir / "a.bin";
      ObjectDownloader::Download(*m_http, m_gate, m_server.BaseUrl() + m_path.substr(1), "a.bin", m_entry, dest,
                                 [&](std::int64_t bytes) { m_reported += bytes; }, {});
      EXPECT_EQ(test::ReadFile(dest), m_content);
      EXPECT_THAT(Ranges(), testing::ElementsAre("bytes=" + std::to_string(prefix) + "-"));
      EXPECT_FALSE(std::filesystem::exists(Tmp()));
      EXPECT_FALSE(std::filesystem::exists(Record()));
    }
    EXPECT_EQ(m_reported, kObjectSize);
  }
}

TEST_F(RangedDownloadTest, WrongContentIsDeletedWithItsRecord) {
  ManifestEntry wrong{kObjectSize, Sha256Digest::Parse(std::string(64, 'a'))};
  try {
    Run(0, wrong);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::InvalidData);
    EXPECT_THAT(error.what(), testing::StartsWith("conteúdo não confere em data/a.bin: 1000000 bytes, sha256 "));
  }
  EXPECT_EQ(m_reported, 0);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
  EXPECT_FALSE(std::filesystem::exists(Record()));
}

TEST_F(RangedDownloadTest, OneConnectionPerServerOrASmallRestIsNotSplit) {
  RangedDownload ranged(*m_http, m_gate, SmallPieces());
  EXPECT_TRUE(ranged.Worthwhile(0, 65536));
  EXPECT_FALSE(ranged.Worthwhile(1, 65536));
  auto single = StoreTransport::CreateHttpClient(1, {});
  EXPECT_FALSE(RangedDownload(*single, m_gate, SmallPieces()).Worthwhile(0, kObjectSize));
}

/// Objects large enough for the default settings go through ranged streams inside
/// ObjectDownloader::Download, and fall back to one stream when the server ignores ranges.
TEST(RangedDownloadLargeObjectTest, DownloadSplitsLargeObjectsAndFallsBackWhenRangesAreIgnored) {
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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

}  // namespace
}  // namespace vellmar
