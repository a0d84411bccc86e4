/*
 * Runs whole syncs from a test server into a temporary folder and checks the files on disk, the
 * recorded install state, the log lines and the requests made. A test fills m_files, publishes
 * them as a version and syncs; then it changes the files, the folder, the server's faults or the
 * options and syncs again. The state left by one run steers the next, so the order of publish,
 * change and sync is what each test is about. Where a run must be caught midway, a stalled
 * download holds it while a second thread watches the folder and then cancels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "base/file_refusal.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "content/asset_sync.h"
#include "net/byte_rate_limiter.h"
#include "platform/file_replace.h"
#include "platform/letter_case.h"
#include "platform/system_info.h"
#include "support/held_file.h"
#include "support/progress_wait.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "support/unprivileged_files.h"

namespace vellmar {
namespace {

using test::Fault;
using testing::Contains;
using testing::HasSubstr;

// The members are the knobs of a run: a test sets them and calls Sync(), which reads them anew
// each time. m_files must describe the version published last, because ExpectInstalled compares
// the folder with it.
class SyncRunTest : public testing::Test {
 protected:
  SyncRunTest() {
    // Each file has a length of its own, from 1000 bytes for f0 to 1703 for f19. With the two text
    // files this makes the 22 that the counts below refer to.
    for (int i = 0; i < 20; ++i) m_files["data/f" + std::to_string(i) + ".bin"] = test::Content(1000 + i * 37, i);
    m_files["readme.txt"] = "hello";
    m_files["deep/a/b/c.txt"] = "deep";
  }

  AssetManifest Publish(const std::string& version) {
    return test::PutStore(m_server, "/store/", "beta", version, m_files);
  }

  SyncResult Sync() {
    // Log checks must see the latest run only; a line from an earlier sync in the same test would
    // satisfy them wrongly.
    m_log.clear();
    SyncOptions options = test::FastOptions(m_server, "/store/", m_dir.Path(), m_log);
    options.Channel = "beta";
    options.Http = m_http;
    options.Concurrency = m_concurrency;
    options.IsPlayerPath = m_isPlayerPath;
    options.Names = m_names;
    // A stop request cannot be taken back, so once a test has cancelled, each later Sync() in it
    // would start out cancelled.
    options.Cancel = m_cancel.get_token();
    options.Case = m_case;
    return AssetSync::RunAsync(options);
  }

  // Compares the whole line. Lines with sizes or system messages that vary are matched by prefix
  // in the tests instead.
  bool HasLine(const std::string& line) const { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); }

  void ExpectInstalled(const std::optional<std::string>& version) {
    // Looks at the files that should be there and does not notice extra ones; tests that expect
    // deletions check for those themselves.
    for (const auto& [path, content] : m_files) EXPECT_EQ(test::ReadFile(m_dir / path), content) << path;
    auto state = InstallState::Read(m_dir.Path());
    // Guards the dereference below. A failed ASSERT leaves this helper, not the test that called
    // it.
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Version, version);
  }

  test::StoreServer m_server;
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(8, {m_server.CaPem()});
  test::TempDir m_dir;
  test::Files m_files;
  std::vector<std::string> m_log;
  std::function<bool(std::string_view)> m_isPlayerPath;
  std::stop_source m_cancel;
  int m_concurrency = 8;
  FolderCase m_case = FolderCase::Probe;
  FolderNameRules m_names = FolderNameRules::Any;
};

// Every file below `root` with its content.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are entered as well, so that an empty folder created or removed between two
    // snapshots makes them differ.
    files[entry.path().lexically_relative(root).generic_string()] =
        entry.is_regular_file() ? test::ReadFile(entry.path()) : "<dir>";
  }
  return files;
}

TEST_F(SyncRunTest, FreshRunThenNoOpRun) {
  Publish("1.0.0");
  SyncResult first = Sync();
  EXPECT_EQ(first.Fetched, 22);
  EXPECT_EQ(first.ToFetch, 22);
  EXPECT_EQ(first.Version, "1.0.0");
  EXPECT_TRUE(HasLine("estado: nenhum"));
  EXPECT_THAT(m_log, Contains(testing::StartsWith("plano: 0 sem mudança, 0 adotados, 22 para baixar (")));
  EXPECT_THAT(m_log, Contains(testing::StartsWith("pronto: 1.0.0, 22 arquivos, 22 baixados (")));
  EXPECT_THAT(m_log, Contains(testing::StartsWith("progresso: 22/22 arquivos, ")));
  ExpectInstalled("1.0.0");

  // From here the log counts the second run alone.
  m_server.ClearRequests();
  SyncResult second = Sync();
  EXPECT_EQ(second.Unchanged, 22);
  EXPECT_EQ(second.Fetched, 0);
  EXPECT_TRUE(HasLine("estado: 1.0.0 já instalada, conferindo os arquivos"));
  EXPECT_TRUE(HasLine("plano: 22 sem mudança, 0 adotados, 0 para baixar (0.0 MB)"));
  EXPECT_THAT(m_log, testing::Not(Contains(testing::StartsWith("progresso:"))));
  // Only the pointer and the manifest were fetched.
  EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(SyncRunTest, FilesWithoutStateAreAdoptedByHashing) {
  Publish("1.0.0");
  // Written by hand, with no state file beside them, so the run cannot tell what they are except
  // by hashing.
  for (const auto& [path, content] : m_files) test::WriteFile(m_dir / path, content);
  test::WriteFile(m_dir / "data/f3.bin", std::string(m_files["data/f3.bin"].size(), 'x'));  // right length, wrong bytes
  SyncResult result = Sync();
  // All 22 are hashed, the 21 that match the manifest are kept as they are, and only f3 is
  // downloaded.
  EXPECT_EQ(result.Adopted, 21);
  EXPECT_EQ(result.Fetched, 1);
  EXPECT_TRUE(HasLine("adotando: hash de 22 arquivos locais sem estado"));
  ExpectInstalled("1.0.0");
}

TEST_F(SyncRunTest, RecordedFilesAreTrustedByLengthOnly) {
  Publish("1.0.0");
  Sync();
  test::WriteFile(m_dir / "data/f1.bin", std::string(m_files["data/f1.bin"].size(), 'z'));  // same length: trusted
  test::WriteFile(m_dir / "data/f2.bin", "short");                                          // length changed
  SyncResult result = Sync();
  // f2 shrank from 1074 bytes to 5 and is fetched. f1 still has its 1037 bytes, so it is not
  // hashed and its altered content stays.
  EXPECT_EQ(result.FetchedPaths, (std::vector<std::string>{"data/f2.bin"}));
  EXPECT_EQ(test::ReadFile(m_dir / "data/f1.bin"), std::string(m_files["data/f1.bin"].size(), 'z'));
}

TEST_F(SyncRunTest, NewVersionFetchesChangedFilesAndDeletesDroppedOnes) {
  Publish("1.0.0");
  Sync();
  m_files.erase("deep/a/b/c.txt");
  m_files.erase("data/f0.bin");
  m_files["readme.txt"] = "HELLO";  // same length, new content: fetched, never adopted
  m_files["new.txt"] = "new";
  Publish("1.1.0");
  SyncResult result = Sync();
  // The paths come sorted. Of the 22 files two are dropped and one is added, and the 19 left
  // unchanged are not fetched.
  EXPECT_EQ(result.FetchedPaths, (std::vector<std::string>{"new.txt", "readme.txt"}));
  EXPECT_EQ(result.Deleted, 2);
  EXPECT_TRUE(HasLine("estado: 22 arquivos de 1.0.0"));
  EXPECT_TRUE(HasLine("apagados 2 arquivos que saíram do manifest"));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "gone"));
  ExpectInstalled("1.1.0");
  EXPECT_EQ(InstallState::Read(m_dir.Path())->Files.size(), m_files.size());
}

TEST_F(SyncRunTest, AFolderOfWindowsNamesRefusesAManifestItCannotHoldBeforeTouchingIt) {
  EXPECT_EQ(SyncOptions().Names,
            platform::FoldersTakeOnlyWindowsNames() ? FolderNameRules::Windows : FolderNameRules::Any);
  Publish("1.0.0");
  Sync();
  // Taken before the refused run, which must leave files, folders and the state file exactly as
  // they are.
  auto before = Snapshot(m_dir.Path());
  m_files["data/F1.bin"] = "twin of data/f1.bin";
  m_files["aux.txt"] = "device";
  // An ordinary change next to the two bad names: it must not be fetched either, because the
  // manifest is refused as a whole.
  m_files["readme.txt"] = "changed";
  Publish("1.1.0");
  m_names = FolderNameRules::Windows;
  m_server.ClearRequests();
  try {
    Sync();
    FAIL() << "not refused";
  } catch (const UnsafeNamesError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Format);
    EXPECT_EQ(error.what(), std::string("manifest: nomes que o Windows não aceita: \"aux.txt\" (nome reservado "
                                        "\"aux.txt\"), \"data/f1.bin\" (o mesmo que \"data/F1.bin\" sem "
                                        "distinguir maiúsculas)"));
  }
  // The pointer and the manifest once each: nothing retried, no object fetched.
  EXPECT_EQ(m_server.Requests().size(), 2u);
  EXPECT_EQ(Snapshot(m_dir.Path()), before);

  // A store published for folders that take any name syncs where they do (not on Windows, whose folders
  // cannot hold these names whatever the run is told).
  if (platform::FoldersTakeOnlyWindowsNames()) return;
  m_names = FolderNameRules::Any;
  EXPECT_EQ(Sync().Version, "1.1.0");
  ExpectInstalled("1.1.0");
}

TEST_F(SyncRunTest, PlayerPathsAreNeverTouched) {
  m_files["screenshots/mine.png"] = "server copy";
  Publish("1.0.0");
  test::WriteFile(m_dir / "screenshots/mine.png", "player's");
  test::WriteFile(m_dir / "screenshots/other.png", "player's too");
  // Matches both screenshots. One is in the manifest too, which is why the log speaks of one path
  // and the run counts 22 of 23 files.
  m_isPlayerPath = [](std::string_view path) { return path.starts_with("screenshots/"); };
  SyncResult result = Sync();
  EXPECT_TRUE(HasLine("1 caminhos do jogador no manifest: ignorados"));
  EXPECT_EQ(result.Files, 22);
  EXPECT_EQ(test::ReadFile(m_dir / "screenshots/mine.png"), "player's");
  // Not recorded either: recorded files are the ones a later version may delete.
  EXPECT_FALSE(InstallState::Read(m_dir.Path())->Files.contains("screenshots/mine.png"));
}

TEST_F(SyncRunTest, FailedFilesAreReportedAndTheRestIsRecorded) {
  auto manifest = Publish("1.0.0");
  m_concurrency = 1;  // failures then come in download-list order
  for (int i : {2, 5, 7, 11, 13, 17, 19}) {
    // An object lies under the first two hex digits of its hash, then the full hash, so the fault
    // hits this one file.
    const std::string sha = manifest.Files().At("data/f" + std::to_string(i) + ".bin").Sha256.Hex();
    m_server.AddFault({.Path = "/store/objects/" + sha.substr(0, 2) + "/" + sha, .Status = 500});
  }
  try {
    Sync();
    FAIL() << "no failure";
  } catch (const SyncException& error) {
    // The message names five of the seven failures. The list is sorted as text, so f11 to f19 come
    // before f2, and f5 and f7 are the two left out.
    EXPECT_EQ(std::string(error.what()),
              "7 arquivos falharam (primeiros: "
              "data/f11.bin, data/f13.bin, data/f17.bin, data/f19.bin, data/f2.bin); estado salvo, a próxima "
              "rodada continua")
        << "failure order follows the sorted download list";
    EXPECT_EQ(error.Result().Fetched, 15);
  }
  EXPECT_THAT(m_log, Contains("FALHOU data/f2.bin: HttpStatusException: GET data/f2.bin: HTTP 500"));
  EXPECT_THAT(m_log, Contains("tentativa 1/2 data/f2.bin: HttpStatusException: GET data/f2.bin: HTTP 500"));
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  // Without a version the state says the install is incomplete, while the 15 verified files stay
  // recorded. That is why the next run downloads just the other seven.
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 15u);

  m_server.ClearFaults();
  EXPECT_EQ(Sync().Fetched, 7);
  ExpectInstalled("1.0.0");
}

TEST_F(SyncRunTest, CancellationSavesWhatIsVerified) {
  auto manifest = Publish("1.0.0");
  const std::string stalled = manifest.Files().At("data/f9.bin").Sha256.Hex();
  // f9 stops after 10 bytes, so the run cannot finish before it is cancelled.
  m_server.AddFault({.Path = "/store/objects/" + stalled.substr(0, 2) + "/" + stalled, .StallAfter = 10});
  // A file in place is recorded before the run can end, so the cancellation may come at once.
  std::atomic<bool> placed = false;
  std::jthread canceller([&] {
    // The wait gives up after a bound, and the stop is requested either way; otherwise a file that
    // never arrives would leave the stalled run hanging.
    placed = test::WaitForProgress([&] { return std::filesystem::exists(m_dir / "data/f8.bin"); });
    m_cancel.request_stop();
  });
  EXPECT_THROW(Sync(), CancelledError);
  // Joined by hand, so that the thread has finished before its result is read.
  canceller.join();
  ASSERT_TRUE(placed) << "data/f8.bin not in place within " << test::kProgressBound.count() << " s";
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_TRUE(state->Files.contains("data/f8.bin"));
  EXPECT_FALSE(state->Files.contains("data/f9.bin"));
}

TEST_F(SyncRunTest, StateEntriesOutsideTheFolderAreNeverTouched) {
  test::TempDir outside;
  std::filesystem::create_directories(outside / "rel/sub");
  std::filesystem::create_directories(outside / "abs/sub");
  std::string relative = (std::filesystem::relative(outside.Path(), m_dir.Path()) / "rel/sub/x").generic_string();
  std::string absolute = (outside / "abs/sub/x").generic_string();
  // Neither path is in the manifest, so the run would treat both as dropped files. One leads out
  // of the folder through "..", the other is absolute.
  InstallState::Write(m_dir.Path(), "0.9.0", {{relative, std::string(64, 'a')}, {absolute, std::string(64, 'a')}});
  Publish("1.0.0");
  EXPECT_EQ(Sync().Fetched, 22);
  // Deleting a dropped file also clears the folders it leaves empty, as the test of the empty
  // manifest shows. These empty folders would vanish if the entries were followed.
  EXPECT_TRUE(std::filesystem::is_directory(outside / "rel/sub"));
  EXPECT_TRUE(std::filesystem::is_directory(outside / "abs/sub"));
}

TEST_F(SyncRunTest, ProgressRecordsFollowTheBytesOfAFileInFlight) {
  constexpr std::int64_t kSize = 2 << 20;
  // A single file keeps the count of fetched files at 0 until the very end, so each record with
  // some bytes belongs to a download in flight.
  m_files = {{"big.bin", test::Content(kSize, 7)}};
  Publish("1.0.0");
  std::vector<std::string> log;
  SyncOptions options = test::FastOptions(m_server, "/store/", m_dir.Path(), log);
  options.Channel = "beta";
  // Half a second for the one file.
  options.Http = AssetSync::CreateHttpClient(2, {m_server.CaPem(), std::make_shared<ByteRateLimiter>(4.0 * 1048576)});
  // Guards the list in case progress is reported from more than one thread. After RunAsync has
  // returned it is read without the lock.
  std::mutex lock;
  std::vector<SyncProgress> records;
  options.OnProgress = [&](const SyncProgress& progress) {
    std::lock_guard guard(lock);
    records.push_back(progress);
  };
  AssetSync::RunAsync(options);
  auto inFlight = std::count_if(records.begin(), records.end(), [](const SyncProgress& progress) {
    return progress.Phase == "download" && progress.Fetched == 0 && progress.DownloadedBytes > 0 &&
           progress.DownloadedBytes < kSize;
  });
  // 2 MiB at 4 MiB a second takes about half a second, long enough for at least two records with a
  // byte count between nothing and the full size.
  EXPECT_GE(inFlight, 2) << "records while the file downloads, not only when it is verified";
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back(), (SyncProgress{"done", "1.0.0", 1, 1, 0, kSize, kSize}));
}

TEST_F(SyncRunTest, ContentThatDoesNotFitFailsBeforeAnyDownload) {
  Publish("1.0.0");
  SyncOptions options = test::FastOptions(m_server, "/store/", m_dir.Path(), m_log);
  options.Channel = "beta";
  options.Http = m_http;
  // The manifest is handed over directly, so the run has no pointer or manifest to fetch and any
  // request would be for the object. 1 << 60 bytes is one EiB, more than the test disk has free.
  options.Manifest =
      AssetManifest("1.0.0", "", {{"huge.bin", {std::int64_t{1} << 60, Sha256Digest::Parse(std::string(64, 'a'))}}});
  m_server.ClearRequests();
  try {
    AssetSync::RunAsync(options);
    ADD_FAILURE() << "the sync ran";
  } catch (const SyncException& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::LocalDisk);
    EXPECT_THAT(error.what(), HasSubstr("precisa de "));
    EXPECT_THAT(error.what(), HasSubstr(" livres"));
    ASSERT_TRUE(error.Shortage());
    EXPECT_EQ(error.Shortage()->NeededBytes, std::int64_t{1} << 60);
    EXPECT_GT(error.Shortage()->FreeBytes, 0);
    // The text and the structured shortage must quote the same free space, since that figure is
    // read from the live disk and cannot be written into the test.
    EXPECT_THAT(error.what(), HasSubstr("há " + Mb(error.Shortage()->FreeBytes) + " livres"));
  }
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(SyncRunTest, AFullDiskStopsTheDownloadsAtOnceAndSavesWhatIsVerified) {
#ifndef __linux__
  GTEST_SKIP() << "needs /dev/full";
#else
  auto manifest = Publish("1.0.0");
  // Every write to this file's temporary name fails as on a full disk.
  std::filesystem::create_directories(m_dir / "data");
  // /dev/full fails each write with "no space left on device". The link sits at the temporary name
  // the download will use, which TempOf derives from the target path and its manifest entry.
  std::filesystem::create_symlink("/dev/full",
                                  AssetSync::TempOf(m_dir / "data/f5.bin", manifest.Files().At("data/f5.bin")));
  // One download at a time, in sorted order: f4 is in place before f5 fails, and f6 would come
  // next.
  m_concurrency = 1;
  try {
    Sync();
    ADD_FAILURE() << "the sync succeeded";
  } catch (const std::exception& error) {
    EXPECT_EQ(KindOf(error), ErrorKind::LocalDisk) << error.what();
  }
  // A full disk is not retried, unlike a failed request or a folder without write permission.
  EXPECT_THAT(m_log, testing::Not(Contains(testing::StartsWith("tentativa"))));
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_TRUE(state->Files.contains("data/f4.bin"));
  // Had the run gone on after f5, this file would exist.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "data/f6.bin"));
#endif
}

TEST_F(SyncRunTest, AFolderThatCannotBeWrittenFailsAloneAndTheRestIsUpdated) {
  // "a" sorts first: a failure there that stopped the run would leave every other file behind.
  m_files["a/x.bin"] = "old x";
  m_files["a/y.bin"] = "old y";
  Publish("1.0.0");
  Sync();
  // Puts four characters before every content, so each file changes, and substr(4) below gives
  // back the old bytes.
  for (auto& [path, content] : m_files) content = "new " + content;
  Publish("2.0.0");
  std::filesystem::permissions(m_dir / "a",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  test::UnprivilegedFiles player({m_dir.Path()});
  if (!player.Refusal().empty()) GTEST_SKIP() << player.Refusal();
  // Some users, such as root, may write in spite of the folder's mode. Then no failure would occur
  // and the test would prove nothing.
  if (test::CanCreateFileIn(m_dir / "a")) GTEST_SKIP() << "a folder without write permission still takes files here";
  m_concurrency = 1;
  try {
    Sync();
    ADD_FAILURE() << "the sync succeeded";
  } catch (const SyncException& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Sync);
    EXPECT_EQ(std::string(error.what()),
              "2 arquivos falharam (primeiros: a/x.bin, a/y.bin); estado salvo, a próxima rodada continua");
    EXPECT_EQ(error.Result().Fetched, 22);
  }
  // A refused folder goes through the full two retries, and the run still does not stop: no
  // "parado:" line is logged.
  EXPECT_THAT(m_log, Contains(testing::StartsWith("tentativa 2/2 a/y.bin: UnauthorizedAccessException: ")));
  EXPECT_THAT(m_log, Contains(testing::StartsWith("FALHOU a/x.bin: UnauthorizedAccessException: ")));
  EXPECT_THAT(m_log, testing::Not(Contains(testing::StartsWith("parado:"))));
  for (const auto& [path, content] : m_files) {
    // The two files in "a" keep their old bytes in full; the other 22 of the 24 have the new ones.
    EXPECT_EQ(test::ReadFile(m_dir / path), path.starts_with("a/") ? content.substr(4) : content) << path;
  }
  auto state = InstallState::Read(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  // The old file is still on disk but no longer recorded, so the state does not vouch for a file
  // that differs from the new manifest.
  EXPECT_FALSE(state->Files.contains("a/x.bin"));
  EXPECT_EQ(state->Files.at("readme.txt"), Sha256::Of(m_files["readme.txt"]));
}

// A file that another program holds open without delete sharing cannot be replaced on Windows: it fails
// alone, the other files of the version land, and the run after its release completes.
TEST_F(SyncRunTest, AFileHeldByAnotherProgramFailsAloneUntilReleased) {
  Publish("1.0.0");
  Sync();
  // The new lengths, 900 to 909, differ from every old one, so the ten files cannot pass as
  // unchanged.
  for (int i = 0; i < 10; ++i) m_files["data/f" + std::to_string(i) + ".bin"] = test::Content(900 + i, 50 + i);
  Publish("2.0.0");
  test::HeldFile held(m_dir / "data/f0.bin", test::HeldFile::DeleteSharing::No);
  // Where an open file does not block its replacement there is nothing to test.
  if (!held.Refusal().empty()) GTEST_SKIP() << held.Refusal();
  try {
    Sync();
    ADD_FAILURE() << "the sync succeeded";
  } catch (const SyncException& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Sync);
    EXPECT_EQ(std::string(error.what()),
              "1 arquivos falharam (primeiros: data/f0.bin); estado salvo, a próxima rodada continua");
    EXPECT_EQ(error.Result().Fetched, 9);
    // The result carries the reason as a value, so a caller can tell a file in use from other
    // failures without reading the message.
    EXPECT_EQ(error.Result().FailedRefusal, FileRefusal::InUse);
  }
  EXPECT_THAT(m_log, Contains(testing::AllOf(testing::StartsWith("FALHOU data/f0.bin: UnauthorizedAccessException: "),
                                             HasSubstr("em uso por outro programa"))));
  EXPECT_THAT(m_log, testing::Not(Contains(testing::StartsWith("parado:"))));
  // Starts at 1 because f0 is the held file; the other nine must already have their new content.
  for (int i = 1; i < 10; ++i) {
    std::string path = "data/f" + std::to_string(i) + ".bin";
    EXPECT_EQ(test::ReadFile(m_dir / path), m_files[path]) << path;
  }
  held.Release();
  Sync();
  ExpectInstalled("2.0.0");
}

// A running program's file renamed aside to make way for its new version goes once nothing holds it.
TEST_F(SyncRunTest, AnAsideCopyOfAReplacedFileIsRemovedByALaterRun) {
  Publish("1.0.0");
  Sync();
  // The name of an installed file, then the marker, then a suffix: that is how the run recognises
  // the copy, which no manifest or state mentions.
  const std::string aside = std::string("data/f1.bin") + platform::kAsideMarker + "0badf00d";
  test::WriteFile(m_dir / aside, "old program");
  m_files["data/f2.bin"] = test::Content(555, 5);
  Publish("2.0.0");
  SyncResult result = Sync();
  EXPECT_FALSE(std::filesystem::exists(m_dir / aside));
  // The count covers files that left the manifest; clearing an aside copy does not add to it.
  EXPECT_EQ(result.Deleted, 0);
  ExpectInstalled("2.0.0");
}

// Windows refuses to replace or delete a read-only file; the launcher owns what it installs.
TEST_F(SyncRunTest, ReadOnlyFilesAreReplacedAndDeleted) {
  Publish("1.0.0");
  Sync();
  for (const char* path : {"data/f1.bin", "readme.txt"}) {
    // Takes away write permission for everyone. One of the two files is then replaced and the
    // other deleted, which covers both ways a run touches an installed file.
    std::filesystem::permissions(m_dir / path,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  m_files["data/f1.bin"] = test::Content(777, 7);
  m_files.erase("readme.txt");
  Publish("2.0.0");
  SyncResult result = Sync();
  EXPECT_EQ(result.Fetched, 1);
  EXPECT_EQ(result.Deleted, 1);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "readme.txt"));
  ExpectInstalled("2.0.0");
}

TEST_F(SyncRunTest, ACompleteFolderLosesAnInterruptedStateWrite) {
  Publish("1.0.0");
  Sync();
  // Stands for a state write cut off halfway. The real state file beside it is whole, so the run
  // still finds 1.0.0 installed, and the scrap has to go even though nothing is downloaded.
  test::WriteFile(m_dir / ".zd-installed.json.zd-tmp-0badf00d", "{\"version\":");
  Sync();
  EXPECT_TRUE(HasLine("estado: 1.0.0 já instalada, conferindo os arquivos"));
  EXPECT_FALSE(std::filesystem::exists(m_dir / ".zd-installed.json.zd-tmp-0badf00d"));
}

TEST_F(SyncRunTest, DownloadingOverAFinishedFolderFirstDropsItsVersion) {
  Publish("1.0.0");
  Sync();
  m_files["data/f3.bin"] = test::Content(999, 99);
  auto manifest = Publish("2.0.0");
  const std::string changed = manifest.Files().At("data/f3.bin").Sha256.Hex();
  // Holds the one changed file after 10 bytes, so the state during the download stays visible
  // until the watcher has seen it.
  m_server.AddFault({.Path = "/store/objects/" + changed.substr(0, 2) + "/" + changed, .StallAfter = 10});
  std::atomic<bool> dropped = false;
  std::jthread watcher([&] {
    // A run killed now must leave a state that makes the next run look for its temporary files.
    dropped = test::WaitForProgress([&] {
      // A missing state does not count: the test wants one that exists and has lost its version,
      // so the record of the other files is kept.
      auto state = InstallState::Read(m_dir.Path());
      return state && !state->Version;
    });
    m_cancel.request_stop();
  });
  EXPECT_THROW(Sync(), CancelledError);
  watcher.join();
  EXPECT_TRUE(dropped) << "the state kept its version for " << test::kProgressBound.count()
                       << " s while a file was downloading";
}

TEST_F(SyncRunTest, AManifestFileWithATemporaryLookingNameStays) {
  // The name contains the marker of temporary files, but the manifest lists it, and that must win
  // over the clean-up.
  m_files["x.bin.zd-tmp-pack"] = "a file of its own";
  Publish("1.0.0");
  Sync();
  EXPECT_EQ(test::ReadFile(m_dir / "x.bin.zd-tmp-pack"), "a file of its own");
  ExpectInstalled("1.0.0");
}

TEST_F(SyncRunTest, EmptyManifestDeletesEveryRecordedFile) {
  Publish("1.0.0");
  Sync();
  m_files.clear();
  Publish("2.0.0");
  SyncResult result = Sync();
  EXPECT_EQ(result.Deleted, 22);
  EXPECT_TRUE(HasLine("plano: 0 sem mudança, 0 adotados, 0 para baixar (0.0 MB)"));
  // The folder goes once its last file is deleted.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "data"));
}

TEST_F(SyncRunTest, FlatFolderSourceAndLeftoverTemporaryFiles) {
  test::PutFlat(m_server, "/flat/", "1.0.0", {{"music/Título 1.ogg", "song"}, {"a.txt", "a"}});
  // Lies in a folder the manifest uses, under a name that belongs to no file of this version.
  test::WriteFile(m_dir / "music/old.ogg.zd-tmp-0123456789ab", "partial of another version");
  m_log.clear();
  SyncOptions options = test::FastOptions(m_server, "/flat/", m_dir.Path(), m_log);
  options.Http = m_http;
  SyncResult result = AssetSync::RunAsync(options);
  EXPECT_EQ(result.Fetched, 2);
  // The name is not plain ASCII, so it has to be converted from UTF-8 for the platform's own path
  // type.
  EXPECT_EQ(test::ReadFile(m_dir.Path() / PathFromUtf8("music/Título 1.ogg")), "song");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "music/old.ogg.zd-tmp-0123456789ab"));
  EXPECT_EQ(result.Deleted, 0);
  // A flat store serves files under their own paths instead of by hash. The log is asked by the
  // readable name, not an escaped one.
  EXPECT_EQ(m_server.RequestsTo("/flat/music/Título 1.ogg").size(), 1u);
}

TEST_F(SyncRunTest, LeftoverTemporaryFilesGoAtEveryDepthButNotInForeignFolders) {
  Publish("1.0.0");
  // The top of the folder, a folder with installed files, and folders the manifest does not know,
  // one of them three levels deep.
  const std::vector<std::string> leftovers = {"x.zd-tmp-000000000001", "data/y.zd-tmp-000000000002",
                                              "gone/er/still/z.zd-tmp-000000000003", "gone/w.zd-tmp-000000000004"};
  for (const auto& path : leftovers) test::WriteFile(m_dir / path, "partial");
  test::WriteFile(m_dir / "assets/k.zd-tmp-000000000005", "the other channel's");
  m_log.clear();
  SyncOptions options = test::FastOptions(m_server, "/store/", m_dir.Path(), m_log);
  options.Channel = "beta";
  options.Http = m_http;
  // Keeps the clean-up out of "assets", whose temporary file may belong to a download that is
  // still wanted.
  options.ForeignFolders = {"assets"};
  AssetSync::RunAsync(options);
  for (const auto& path : leftovers) EXPECT_FALSE(std::filesystem::exists(m_dir / path)) << path;
  // Nothing but leftovers lay in it, so it is removed with them.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "gone"));
  EXPECT_EQ(test::ReadFile(m_dir / "assets/k.zd-tmp-000000000005"), "the other channel's");
  ExpectInstalled("1.0.0");
}

TEST_F(SyncRunTest, AStateThatDidNotChangeIsLeftAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> change;  // what happens to the finished folder before the run
    bool rewritten;
  } cases[] = {
      {"nothing", [] {}, false},
      {"a file lost its bytes", [this] { test::WriteFile(m_dir / "readme.txt", ""); }, true},
      {"the state records a file the manifest dropped",
       [this] {
         auto state = InstallState::Read(m_dir.Path());
         // The run must drop this entry although no such file exists on disk.
         state->Files["old.bin"] = std::string(64, 'a');
         InstallState::Write(m_dir.Path(), state->Version, state->Files);
       },
       true},
      {"the state lacks a file that is in place",
       [this] {
         auto state = InstallState::Read(m_dir.Path());
         state->Files.erase("readme.txt");
         InstallState::Write(m_dir.Path(), state->Version, state->Files);
       },
       true},
      {"the state has no version",
       [this] {
         auto state = InstallState::Read(m_dir.Path());
         InstallState::Write(m_dir.Path(), std::nullopt, state->Files);
       },
       true},
  };
  Publish("1.0.0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the folder back to a finished state, whatever the case before did to it.
    Sync();
    c.change();
    // Read after the change, so a rewrite made by the case itself is not mistaken for one made by
    // the run.
    std::string before = test::ReadFile(m_dir / ".zd-installed.json");
    Sync();
    std::string after = test::ReadFile(m_dir / ".zd-installed.json");
    EXPECT_EQ(after != before, c.rewritten);
    ExpectInstalled("1.0.0");
    EXPECT_EQ(InstallState::Read(m_dir.Path())->Files.size(), m_files.size());
  }
}

// A game whose version 2 writes a file and a folder in another letter case than version 1 did.
class CaseRenameTest : public SyncRunTest {
 protected:
  // The base constructor has already filled in its 22 files; this replaces them with the four of
  // this game.
  CaseRenameTest() { m_files = Version1(); }

  static test::Files Version1() {
    return {{"Readme.txt", "read me"}, {"Data/x.bin", "x bytes"}, {"Data/sub/y.bin", "y"}, {"keep.txt", "kept"}};
  }

  // With the old bytes, "read me", the file differs in its name alone. Any other text makes it
  // both a rename and a download.
  void PublishRenamed(const std::string& readme) {
    m_files = {{"README.txt", readme}, {"data/x.bin", "x bytes"}, {"data/sub/y.bin", "y"}, {"keep.txt", "kept"}};
    Publish("2.0.0");
  }

  /// The names in `folder` as the file system holds them.
  std::vector<std::string> NamesIn(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(PathToUtf8(entry.path().filename()));
    // A directory is listed in no fixed order. Sorting goes by byte value, so capitals come before
    // small letters: "README.txt", "Readme.txt", "data".
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectRecordsVersion2() {
    auto state = InstallState::Read(m_dir.Path());
    ASSERT_TRUE(state);
    std::vector<std::string> recorded;
    for (const auto& [path, sha256] : state->Files) recorded.push_back(path);
    // Exactly the new spellings: an entry left under an old one would make a later run treat that
    // file as dropped, and where case is ignored the deletion would hit the new file.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{"README.txt", "data/sub/y.bin", "data/x.bin", "keep.txt"}));
  }
};

// Tells the run how the folder compares names: where the folder itself ignores case, a run told
// otherwise would do what it is told, so such folders are left to the test below.
TEST_F(CaseRenameTest, ACaseOnlyRenameFollowsTheManifestAndDeletesNoFileItNames) {
  // Such a folder could not keep "Readme.txt" beside "README.txt", as one of the cases requires.
  if (platform::IgnoresLetterCase(m_dir.Path())) GTEST_SKIP() << "the test folder ignores letter case itself";
  const std::vector<std::string> renamedTop{".zd-installed.json", "README.txt", "data", "keep.txt"};
  struct Case {
    const char* name;
    FolderCase folderCase;
    std::string readme;            // version 2's bytes of README.txt
    std::function<void()> before;  // what the folder holds besides version 1 when version 2 syncs
    // When case is ignored, the three renamed files count as unchanged along with keep.txt, which
    // gives 4, 0, 0. When case matters only keep.txt is unchanged, and the other three are fetched
    // under new names and deleted under the old.
    std::int32_t unchanged, fetched, deleted;
    std::vector<std::string> top;  // the names at the top of the folder afterwards
  } cases[] = {
      {"ignoring case: renamed in place, nothing fetched", FolderCase::Ignored, "read me", [] {}, 4, 0, 0, renamedTop},
      {"ignoring case: renamed, then its new bytes fetched", FolderCase::Ignored, "read me, version 2", [] {}, 3, 1, 0,
       renamedTop},
      {"ignoring case: a run that recorded the new name already forgets the old one, never deletes it",
       FolderCase::Ignored,
       "read me",
       [this] {
         // Puts the new name on disk and in the state while "Readme.txt" is still there in both.
         // Where case is ignored the two are one file, so deleting the old name would destroy the
         // new one; the run only forgets it, and both remain here.
         test::WriteFile(m_dir / "README.txt", "read me");
         const std::pair<std::string, std::string> recorded[] = {{"README.txt", Sha256::Of("read me")}};
         AssetSync::RecordVerified(m_dir.Path(), recorded);
       },
       4,
       0,
       0,
       {".zd-installed.json", "README.txt", "Readme.txt", "data", "keep.txt"}},
      {"minding case: fetched under the new names, the old ones deleted", FolderCase::Exact, "read me", [] {}, 1, 3, 3,
       renamedTop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the state file along with the rest, so each case starts from a first install of
    // version 1.
    std::filesystem::remove_all(m_dir.Path());
    m_files = Version1();
    m_case = c.folderCase;
    Publish("1.0.0");
    Sync();
    PublishRenamed(c.readme);
    // Runs after version 2 is published and before it is synced, so it can shape the folder that
    // the second run meets.
    c.before();
    SyncResult result = Sync();
    EXPECT_EQ(result.Unchanged, c.unchanged);
    EXPECT_EQ(result.Fetched, c.fetched);
    EXPECT_EQ(result.Deleted, c.deleted);
    EXPECT_EQ(NamesIn(m_dir.Path()), c.top);
    EXPECT_EQ(NamesIn(m_dir / "data"), (std::vector<std::string>{"sub", "x.bin"}));
    ExpectInstalled("2.0.0");
    ExpectRecordsVersion2();
  }
}

// Runs against the folder as it is: on Windows (and under Wine) one that ignores case.
TEST_F(CaseRenameTest, EveryFileOfTheNewVersionStaysWithItsNewCase) {
  Publish("1.0.0");
  Sync();
  PublishRenamed("read me");
  SyncResult result = Sync();
  // The way the files get their new names depends on the folder, so no counts of fetched or
  // deleted files are checked, just the outcome.
  EXPECT_EQ(result.Failed, 0);
  EXPECT_EQ(NamesIn(m_dir.Path()), (std::vector<std::string>{".zd-installed.json", "README.txt", "data", "keep.txt"}));
  EXPECT_EQ(NamesIn(m_dir / "data"), (std::vector<std::string>{"sub", "x.bin"}));
  EXPECT_EQ(NamesIn(m_dir / "data/sub"), (std::vector<std::string>{"y.bin"}));
  ExpectInstalled("2.0.0");
  ExpectRecordsVersion2();
  SyncResult again = Sync();
  // A further run finds nothing to do, so the recorded names agree with those on disk and in the
  // manifest.
  EXPECT_EQ(again.Unchanged, 4);
  EXPECT_EQ(again.ToFetch, 0);
}

}  // namespace
}  // namespace vellmar
