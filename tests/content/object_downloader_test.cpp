/*
 * Runs single downloads against a test server and checks the files left on disk, the net progress
 * and the requests the server saw. A test typically seeds the temporary or destination file, adds
 * faults to the server and then calls Download, directly or through Run. Net progress must equal
 * the object's size on success and zero on failure, and bytes already in the temporary file count
 * towards it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/sha256.h"
#include "content/object_downloader.h"
#include "content/store_transport.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using test::Fault;

// Declaration order matters here: m_http takes its certificate from m_server, and m_entry is
// computed from the bytes of m_content, so both must come after what they read.
class DownloadTest : public testing::Test {
 protected:
  DownloadTest() : m_content(test::Content(300000, 7)), m_entry{300000, Sha256Digest::Parse(Sha256::Of(m_content))} {
    m_server.Put("/obj", m_content);
  }

  /// Runs one download of "/obj" into dest; returns the net bytes reported.
  std::int64_t Run(const ManifestEntry& entry) {
    // A sum and not a high-water mark: bytes reported and later withdrawn cancel out.
    std::atomic<std::int64_t> total = 0;
    ObjectDownloader::Download(*m_http, m_gate, m_server.BaseUrl() + "obj", "data/a.bin", entry, Dest(),
                               [&](std::int64_t bytes) { total += bytes; }, {});
    return total;
  }
  std::int64_t Run() { return Run(m_entry); }

  std::filesystem::path Dest() const { return m_dir / "data" / "a.bin"; }
  std::filesystem::path Tmp() const { return ObjectDownloader::TempOf(Dest(), m_entry); }

  test::StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = StoreTransport::CreateHttpClient(4, {m_server.CaPem()});
  RateGate m_gate{0};
  test::TempDir m_dir;
  std::string m_content;
  ManifestEntry m_entry;
};

TEST_F(DownloadTest, TempNameFollowsTheContent) {
  // Twelve digits and 52 zeros fill the 64 of a digest; just the twelve reach the name.
  ManifestEntry entry{1, Sha256Digest::Parse("3fa4b0c19d2e" + std::string(52, '0'))};
  EXPECT_EQ(ObjectDownloader::TempOf("data/a.bin", entry), std::filesystem::path("data/a.bin.zd-tmp-3fa4b0c19d2e"));
}

TEST_F(DownloadTest, FreshDownloadVerifiesAndReportsEveryByte) {
  EXPECT_EQ(Run(), 300000);
  EXPECT_EQ(test::ReadFile(Dest()), m_content);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

TEST_F(DownloadTest, CompleteTemporaryFileNeedsNoRequest) {
  test::WriteFile(Tmp(), m_content);
  // An old destination shows that the finished temporary file really replaces it, since no request
  // is made that could bring the content.
  test::WriteFile(Dest(), "old");
  EXPECT_EQ(Run(), 300000);
  EXPECT_EQ(test::ReadFile(Dest()), m_content);
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(DownloadTest, PartialTemporaryFileResumesOrRestarts) {
  struct Case {
    const char* name;
    Fault fault;
    const char* range;
  } cases[] = {
      {"range honoured", {}, "bytes=100000-"},
      {"range ignored", {.IgnoreRange = true}, "bytes=100000-"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    m_server.ClearFaults();
    m_server.ClearRequests();
    c.fault.Path = "/obj";
    m_server.AddFault(c.fault);
    // Without this, the content check could pass on the file the previous case left.
    std::filesystem::remove(Dest());
    // Bytes 0 to 99999 are present, so the request must start at 100000. If the server sends the
    // whole object instead, that same answer is used from its start, hence one request in both
    // cases.
    test::WriteFile(Tmp(), m_content.substr(0, 100000));
    EXPECT_EQ(Run(), 300000);
    EXPECT_EQ(test::ReadFile(Dest()), m_content);
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].Range, c.range);
  }
}

TEST_F(DownloadTest, PartialContentFromAnotherOffsetIsRejectedThenFetchedWhole) {
  // Joining bytes from offset 5 to the 100000 already kept would misplace everything after them.
  // The fault applies once, so the second Run gets a proper answer.
  m_server.AddFault({.Path = "/obj", .Times = 1, .RangeFrom = 5});
  test::WriteFile(Tmp(), m_content.substr(0, 100000));
  EXPECT_THROW(Run(), Error);
  EXPECT_FALSE(std::filesystem::exists(Dest()));
  EXPECT_EQ(Run(), 300000);
  EXPECT_EQ(test::ReadFile(Dest()), m_content);
}

TEST_F(DownloadTest, BadContentIsNeverMovedIntoPlace) {
  struct Case {
    const char* name;
    Fault fault;
    // An empty prefix matches any text. The longer body is checked only up to "3" because the
    // count at which reading stops depends on the piece sizes: anything from 300001 to 370000
    // begins with that digit.
    std::string message;  // prefix
    // Kept when the bytes on disk may still be a good start of the object (a reset, a server
    // error); dropped when the content is wrong or the server refuses the range, since resuming
    // from it would fail again.
    bool tmpKept;
  } cases[] = {
      {"flipped bytes", {.FlipBytes = 10}, "conteúdo não confere em data/a.bin: 300000 bytes, sha256 ", false},
      {"longer body", {.ExtraBytes = 70000}, "conteúdo não confere em data/a.bin: 3", false},
      {"reset midway", {.ResetAfter = 200000}, "", true},
      {"server error", {.Status = 500}, "GET data/a.bin: HTTP 500", true},
      {"range not satisfiable", {.Status = 416}, "GET data/a.bin: HTTP 416", false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    m_server.ClearFaults();
    c.fault.Path = "/obj";
    m_server.AddFault(c.fault);
    test::WriteFile(Dest(), "old");
    // Each case thus starts as a resume, and the zero total below also covers these 1000 bytes.
    test::WriteFile(Tmp(), m_content.substr(0, 1000));
    std::atomic<std::int64_t> total = 0;
    try {
      ObjectDownloader::Download(*m_http, m_gate, m_server.BaseUrl() + "obj", "data/a.bin", m_entry, Dest(),
                                 [&](std::int64_t bytes) { total += bytes; }, {});
      // FAIL leaves the whole test function, so later cases do not run after it.
      FAIL() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), testing::StartsWith(c.message));
    }
    EXPECT_EQ(total.load(), 0) << "progress not rolled back";
    EXPECT_EQ(test::ReadFile(Dest()), "old");
    EXPECT_EQ(std::filesystem::exists(Tmp()), c.tmpKept);
  }
}

TEST_F(DownloadTest, ALongerBodyIsCutAfterThePieceThatCrossesTheSize) {
  // The body has no end, so the test finishes only if the download stops reading by itself.
  m_server.AddFault({.Path = "/obj", .Endless = true});
  EXPECT_THROW(Run(), Error);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

TEST_F(DownloadTest, EmptyEntryCreatesAnEmptyFile) {
  m_server.Put("/obj", "");
  EXPECT_EQ(Run(ManifestEntry{0, Sha256Digest::Parse(Sha256::Of(""))}), 0);
  // Zero reported bytes would look the same if nothing had been done, so the file itself is
  // checked.
  EXPECT_TRUE(std::filesystem::exists(Dest()));
  EXPECT_EQ(std::filesystem::file_size(Dest()), 0u);
}

}  // namespace
}  // namespace vellmar
