/*
 * Drives the tool's sync, verify and pack commands against a local HTTPS server and checks exit
 * status, printed lines, recorded requests and the resulting folder. SetUp publishes one source
 * tree twice, as a channel store and as a flat folder, and the server exposes both from the same
 * work folder. Sync builds the usual command line, Store runs it, and ExpectCopy compares the
 * destination with the source. Faults added to the server cut, corrupt or refuse chosen responses,
 * and clearing its request log limits later counts to the next run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/json.h"
#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/install_state.h"
#include "support/run_command.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "support/unprivileged_files.h"

namespace vellmar {
namespace {

using test::Quote;
using testing::HasSubstr;

/// A store published with `vellmar-store publish` and served over HTTPS from its folder.
class StoreSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    // The names spread over three folders by i % 3: d0 holds f0, f3, f6 and f9, d1 holds f1, f4,
    // f7 and f10, and d2 the rest. Sizes run from 2000 to 2011 bytes. With big.bin that makes the
    // 13 files the tests below count on.
    for (int i = 0; i < 12; ++i)
      test::WriteFile(m_source / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)), test::Content(2000 + i, i));
    test::WriteFile(m_source / "big.bin", test::Content(3'000'000, 99));
    ASSERT_EQ(Store("publish " + Quote(m_source.Path()) + " " + Quote(m_work / "store") +
                    " --version 1.4.0 --channel classic")
                  .Status,
              0);
    ASSERT_EQ(
        Store("publish " + Quote(m_source.Path()) + " " + Quote(m_work / "flat") + " --version 1.4.0 --flat").Status,
        0);
    // The whole work folder is served, so "store", "flat" and anything later written beside them
    // are reachable as /store/, /flat/ and so on.
    m_server = std::make_unique<test::StoreServer>(m_work.Path());
    test::WriteFile(m_work / "ca.pem", m_server->CaPem());
  }

  // The prefix is joined without a separator, so a non-empty m_runAs has to bring its own trailing
  // space. While it is empty, the tool runs as the user running the tests.
  test::CommandRun Store(const std::string& args) {
    return test::RunCommand(m_runAs + Quote(VELLMAR_STORE_EXE) + " " + args);
  }

  // The source is a path below the server's base URL and ends with a slash. One retry with a 1 ms
  // delay keeps the failing runs short. Tests that need other retry settings or no --ca-file build
  // their command themselves or pass retries.
  test::CommandRun Sync(const std::string& extra = "--channel classic", const std::string& source = "store/",
                        int retries = 1) {
    return Store("sync " + m_server->BaseUrl() + source + " " + Quote(m_dest) + " " + extra + " --retries " +
                 std::to_string(retries) + " --retry-delay-ms 1 --ca-file " + Quote(m_work / "ca.pem"));
  }

  // Walks the source only, so files that exist just in the destination go unnoticed; the verify
  // test relies on that for its extra file.
  void ExpectCopy() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_source.Path())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(test::ReadFile(m_dest / entry.path().lexically_relative(m_source.Path())),
                  test::ReadFile(entry.path()));
      }
    }
  }

  test::TempDir m_source, m_work, m_destRoot;
  // Initialised from m_destRoot, which therefore has to stay declared above it. The folder itself
  // is not created here, so several tests can take its absence as proof that nothing was written.
  std::filesystem::path m_dest = m_destRoot / "D";
  // Created late in SetUp, once there is something to serve. Being declared after the temporary
  // folders, it is destroyed before them.
  std::unique_ptr<test::StoreServer> m_server;
  /// Put before every command of the tool (UnprivilegedCommandPrefix).
  std::string m_runAs;
};

TEST_F(StoreSyncTest, SyncsAStoreChannelThenFindsItInstalled) {
  test::CommandRun first = Sync();
  ASSERT_EQ(first.Status, 0) << first.Output;
  EXPECT_THAT(first.Output, HasSubstr("plano: 0 sem mudança, 0 adotados, 13 para baixar ("));
  // The warm-up, the pointer, the manifest and the objects: every request names the tool.
  for (const auto& request : m_server->Requests()) EXPECT_EQ(request.UserAgent, "vellmar-store/0.1.0") << request.Path;
  EXPECT_THAT(first.Output, HasSubstr("pronto: 1.4.0, 13 arquivos, 13 baixados"));
  ExpectCopy();
  EXPECT_EQ(InstallState::Read(m_dest)->Version, "1.4.0");

  test::CommandRun second = Sync();
  EXPECT_EQ(second.Status, 0);
  EXPECT_THAT(second.Output, HasSubstr("estado: 1.4.0 já instalada, conferindo os arquivos"));
  EXPECT_THAT(second.Output, HasSubstr("plano: 13 sem mudança, 0 adotados, 0 para baixar (0.0 MB)"));

  // Without the state file the tool no longer knows what it installed, but the files are still
  // right. It has to adopt the 13 files it finds instead of downloading them again.
  std::filesystem::remove(m_dest / ".zd-installed.json");
  m_server->ClearRequests();
  test::CommandRun adopted = Sync();
  EXPECT_EQ(adopted.Status, 0);
  EXPECT_THAT(adopted.Output, HasSubstr("plano: 0 sem mudança, 13 adotados, 0 para baixar (0.0 MB)"));
  EXPECT_EQ(m_server->Requests().size(), 2u);  // pointer and manifest only
}

TEST_F(StoreSyncTest, ACutTransferResumesWithARange) {
  std::string sha = Sha256::HashFile(m_source / "big.bin").Sha256;
  std::string object = "/store/" + AssetChannel::ObjectKey(sha);
  // With no retries, the run ends at the cut and leaves a partial download behind for the next run
  // to pick up.
  m_server->AddFault({.Path = object, .ResetAfter = 1'000'000});
  EXPECT_EQ(Sync("--channel classic", "store/", 0).Status, 1);
  // The fault goes so that the second run can finish, and the log is emptied so that the cut
  // request is not counted below.
  m_server->ClearFaults();
  m_server->ClearRequests();
  ASSERT_EQ(Sync().Status, 0);
  auto requests = m_server->RequestsTo(object);
  ASSERT_EQ(requests.size(), 1u);
  // Bytes 0 to 999999 survived the first run, so the next one starts at offset 1000000 and asks
  // for the remaining 2,000,000 of big.bin's 3,000,000 bytes. A single request shows that the file
  // was not fetched from the start again.
  EXPECT_EQ(requests[0].Range, "bytes=1000000-");
  EXPECT_EQ(requests[0].Status, 206);
  ExpectCopy();
}

TEST_F(StoreSyncTest, AnObjectThatDoesNotMatchFailsTheRunAndKeepsTheRest) {
  std::string sha = Sha256::HashFile(m_source / "d0" / "f3").Sha256;
  // The object is found through the hash of the source file, so just d0/f3 is served with changed
  // bytes while the other 12 files arrive intact.
  m_server->AddFault({.Path = "/store/" + AssetChannel::ObjectKey(sha), .FlipBytes = 1});
  test::CommandRun run = Sync();
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Output, HasSubstr("FALHOU d0/f3: InvalidDataException: conteúdo não confere em d0/f3: "));
  EXPECT_THAT(run.Output, HasSubstr("SyncException: 1 arquivos falharam (primeiros: d0/f3)"));
  EXPECT_FALSE(std::filesystem::exists(m_dest / "d0" / "f3"));
  // The state lists the 13 - 1 = 12 good files but names no version, since the folder is not a
  // complete 1.4.0.
  auto state = InstallState::Read(m_dest);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 12u);
}

TEST_F(StoreSyncTest, AFolderTheClientCannotWriteFailsAloneAndEveryOtherFileIsUpdated) {
  ASSERT_EQ(Sync().Status, 0);
  // Appends three bytes to each file, so every one needs an update in 1.5.0 and the old content
  // can be recovered later by cutting three bytes off.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_source.Path())) {
    if (entry.is_regular_file()) test::WriteFile(entry.path(), test::ReadFile(entry.path()) + " v2");
  }
  ASSERT_EQ(
      Store("publish " + Quote(m_source.Path()) + " " + Quote(m_work / "store") + " --version 1.5.0 --channel classic")
          .Status,
      0);
  // Permission bits do not stop root from writing, so the tool has to run as another user. That
  // user needs to own the destination and to be able to read the CA file.
  std::optional<std::string> player = test::UnprivilegedCommandPrefix();
  if (!player) GTEST_SKIP() << "no way to run the tool as an unprivileged user here (setpriv, runuser)";
  ASSERT_TRUE(test::GiveToUnprivilegedUser(m_destRoot.Path()));
  ASSERT_TRUE(test::GiveToUnprivilegedUser(m_work / "ca.pem"));
  namespace fs = std::filesystem;
  // Mode 0555: the files in d0 can still be listed and read, but none can be created, renamed or
  // removed there.
  fs::permissions(m_dest / "d0", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Set only now, because the first sync and the publish above had to run as the ordinary user.
  // The two probes below skip the test where this user cannot start the tool or can write to d0
  // regardless.
  m_runAs = *player;
  if (Store("--help").Status != 0) GTEST_SKIP() << "the unprivileged user cannot run " << VELLMAR_STORE_EXE;
  if (test::RunCommand(m_runAs + "test -w " + Quote(m_dest / "d0")).Status == 0) {
    GTEST_SKIP() << "a folder without write permission still takes files here";
  }

  // One download at a time: the refused folder comes before most files.
  test::CommandRun run = Sync("--channel classic --concurrency 1");

  EXPECT_EQ(run.Status, 1) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("tentativa 1/1 d0/f0: UnauthorizedAccessException: "));
  EXPECT_THAT(run.Output, HasSubstr("FALHOU d0/f0: UnauthorizedAccessException: "));
  // These are the four files of d0, the indexes divisible by three. The other nine must still be
  // updated, which the loop below checks.
  EXPECT_THAT(run.Output, HasSubstr("SyncException: 4 arquivos falharam (primeiros: d0/f0, d0/f3, d0/f6, d0/f9)"));
  for (const auto& entry : fs::recursive_directory_iterator(m_source.Path())) {
    if (!entry.is_regular_file()) continue;
    fs::path relative = entry.path().lexically_relative(m_source.Path());
    std::string content = test::ReadFile(entry.path());
    // The first component of the relative path decides: "d0/f3" was refused and keeps its old
    // bytes, while "d1/f4" and "big.bin" must hold the new ones.
    bool refused = *relative.begin() == "d0";
    // Binary contents: the path says more than the bytes would.
    EXPECT_TRUE(test::ReadFile(m_dest / relative) == (refused ? content.substr(0, content.size() - 3) : content))
        << relative << (refused ? " changed" : " not updated");
  }
  auto state = InstallState::Read(m_dest);
  ASSERT_TRUE(state);
  // The earlier 1.4.0 must not remain as the version, because the folder now mixes two releases.
  // The count is 13 - 4 = 9.
  EXPECT_EQ(state->Version, std::nullopt);
  EXPECT_EQ(state->Files.size(), 9u);
}

// A flat folder has no channels, so the option is left out and the manifest is read straight from
// the folder.
TEST_F(StoreSyncTest, SyncsAFlatFolder) {
  test::CommandRun run = Sync("", "flat/");
  ASSERT_EQ(run.Status, 0) << run.Output;
  ExpectCopy();
}

TEST_F(StoreSyncTest, BadUsageAndOutOfRangeNumbersExitTwoBeforeAnyWork) {
  // Covers missing arguments, text where a number belongs, values below the range, and options
  // that do not go together. "nan" and "inf" deserve their own rows because common floating-point
  // parsers accept them, and nan also slips through simple less-than checks.
  const char* cases[] = {
      "",
      "a",
      "a b --concurrency many",
      "a b --concurrency 0",
      "a b --concurrency -5",
      "a b --rate -1",
      "a b --rate nan",
      "a b --rate inf",
      "a b --retries -1",
      "a b --retry-delay-ms -1",
      "a b --ca-file /nonexistent/ca.pem",
      "a b --limit-rate 10X",
      "a b --limit-rate -1M",
      "a b --limit-rate M",
      "a b --check",
      "a b --json -q",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    // Calls Store directly, since Sync would add valid --retries and --ca-file options to the ones
    // being tested.
    EXPECT_EQ(Store(std::string("sync ") + args).Status, 2);
  }
}

TEST_F(StoreSyncTest, StoreFailuresExitThreeAndMalformedInputTwoWithNothingWritten) {
  // Replaces the flat manifest with JSON that breaks off inside the files array.
  m_server->Put("/flat/.zd-manifest.json", "{\"version\":\"1.0.0\",\"files\":[");
  // 403 for a pointer means a missing one (an unknown channel); for a manifest it is the store's refusal.
  m_server->AddFault({.Path = "/store/manifests/", .Match = test::PathMatch::Prefix, .Status = 403});
  struct Case {
    const char* Name;
    std::string Extra;
    std::string Source;
    int Expected;
    const char* Line;
  } cases[] = {
      {"unknown channel", "--channel nosuch", "store/", 3, "FileNotFoundException: "},
      {"refused by the store", "--channel classic", "store/", 3, "HttpStatusException: GET manifests/"},
      {"malformed manifest", "", "flat/", 2, "FormatException: "},
  };
  // The fault and the broken manifest are in place for the whole loop, but each case meets just
  // its own: the unknown channel stops at the pointer, and the flat source never asks for anything
  // under /store/manifests/.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::CommandRun run = Sync(c.Extra, c.Source);
    EXPECT_EQ(run.Status, c.Expected) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr(c.Line));
    EXPECT_FALSE(std::filesystem::exists(m_dest));
  }
}

TEST_F(StoreSyncTest, DryRunPrintsThePlanAndWritesNothing) {
  test::CommandRun run = Sync("--channel classic --dry-run");
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("dry run: nothing was written\nversion 1.4.0: 13 files\n"));
  // The 12 small files add up to 24,066 bytes; with big.bin that is 3,024,066, and divided by
  // 1,048,576 it prints as 2.9.
  EXPECT_THAT(run.Output, HasSubstr("  to fetch: 13 (2.9 MB)\n"));
  EXPECT_FALSE(std::filesystem::exists(m_dest));

  ASSERT_EQ(Sync().Status, 0);
  std::filesystem::remove(m_dest / ".zd-installed.json");
  std::filesystem::remove(m_dest / "d1" / "f1");
  // Its original length is 2000 + 2 = 2002, so comparing sizes cannot reveal the damage.
  test::WriteFile(m_dest / "d2" / "f2", std::string(2002, 'x'));  // right length, other bytes
  auto before = test::ReadFile(m_dest / "d2" / "f2");
  test::CommandRun unchecked = Sync("--channel classic --dry-run");
  // Without --check the plan goes by presence and size: d1/f1 is missing and the other 12 look
  // adoptable, the damaged d2/f2 among them.
  EXPECT_THAT(unchecked.Output, HasSubstr("  to adopt (to hash, then kept or fetched): 12\n  to fetch: 1 ("));
  test::CommandRun checked = Sync("--channel classic --dry-run --check");
  // Hashing moves d2/f2 from one group to the other, giving 11 to adopt and 2 to fetch. The total
  // stays 13.
  EXPECT_THAT(checked.Output, HasSubstr("  to adopt (kept after hashing): 11\n  to fetch: 2 ("));
  // Even the checking dry run may not recreate the state file or repair the damaged one.
  EXPECT_FALSE(std::filesystem::exists(m_dest / ".zd-installed.json"));
  EXPECT_EQ(test::ReadFile(m_dest / "d2" / "f2"), before);
}

TEST_F(StoreSyncTest, JsonLinesEachParseAndTheLastHoldsTheResult) {
  std::string sha = Sha256::HashFile(m_source / "d0" / "f3").Sha256;
  m_server->AddFault({.Path = "/store/" + AssetChannel::ObjectKey(sha), .FlipBytes = 1});
  // Standard output only: the log lines go to standard error.
  test::CommandRun run = test::RunCommand("( " + Quote(VELLMAR_STORE_EXE) + " sync " + m_server->BaseUrl() + "store/ " +
                                          Quote(m_dest) + " --channel classic --json --retries 0 --ca-file " +
                                          Quote(m_work / "ca.pem") + " 2>/dev/null )");
  EXPECT_EQ(run.Status, 1);
  std::vector<JsonValue> events;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    std::optional<JsonValue> event = JsonReader::TryParse(line, JsonDialect::Strict);
    ASSERT_TRUE(event && event->Find("event"));
    events.push_back(*event);
  }
  // A plan, at least one failure and the result make three. The check also makes front(), back()
  // and end() - 1 below valid.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().Find("event")->Text(), "plan");
  // Progress events run on their own clock, so one may come after the failure.
  auto failure = std::find_if(events.begin(), events.end() - 1,
                              [](const JsonValue& event) { return event.Find("event")->Text() == "failure"; });
  ASSERT_NE(failure, events.end() - 1);
  ASSERT_TRUE(failure->Find("path"));
  EXPECT_EQ(failure->Find("path")->Text(), "d0/f3");
  const JsonValue& result = events.back();
  EXPECT_EQ(result.Find("event")->Text(), "result");
  // The status inside the result matches the exit status above, and 13 - 1 files were fetched.
  EXPECT_EQ(JsonWriter::Compact(*result.Find("status")), "1");
  EXPECT_EQ(JsonWriter::Compact(*result.Find("fetched")), "12");
}

TEST_F(StoreSyncTest, QuietAndLimitedRunsPrintOnlyErrors) {
  // The limit is far above the roughly 3 MB being fetched, so it exercises the option without
  // slowing the test noticeably.
  test::CommandRun run = Sync("--channel classic -q --limit-rate 50M");
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, "");
  ExpectCopy();
}

TEST_F(StoreSyncTest, CommonFailuresGetAHintLine) {
  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* hint;
  } cases[] = {
      {"a store without --channel",
       "sync " + m_server->BaseUrl() + "store/ " + Quote(m_dest) + " --ca-file " + Quote(m_work / "ca.pem"), 3,
       "hint: "},
      {"an unknown channel",
       "sync " + m_server->BaseUrl() + "store/ " + Quote(m_dest) + " --channel beta --ca-file " +
           Quote(m_work / "ca.pem"),
       3, "hint: the store has no channel beta"},
      {"an unknown channel of a store without list permission",
       "sync " + m_server->BaseUrl() + "store/ " + Quote(m_dest) + " --channel gamma --ca-file " +
           Quote(m_work / "ca.pem"),
       3, "hint: the store has no channel gamma"},
      {"an untrusted certificate", "sync " + m_server->BaseUrl() + "store/ " + Quote(m_dest) + " --channel classic", 3,
       "pass it with --ca-file"},
      {"a mistyped option", "sync a b --chanel classic", 2, "hint: did you mean --channel?"},
      {"a mistyped command", "verfiy a", 2, "hint: did you mean verify?"},
  };
  // A store that does not allow listing answers 403 for a missing object, and gamma must get the
  // same hint as beta, whose pointer simply does not exist.
  m_server->AddFault({.Path = "/store/channels/gamma.json", .Status = 403});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommandRun run = Store(c.args + " --retries 0");
    EXPECT_EQ(run.Status, c.status) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr(c.hint));
  }
  // The table checks this case for a bare "hint: "; this run checks what the hint advises.
  EXPECT_THAT(
      Store("sync " + m_server->BaseUrl() + "store/ " + Quote(m_dest) + " --ca-file " + Quote(m_work / "ca.pem"))
          .Output,
      HasSubstr("pick a channel with --channel NAME"));
}

TEST_F(StoreSyncTest, AChannelNameTheFormatRefusesIsAUsageErrorWithItsMessageAndAHint) {
  const std::string store = m_server->BaseUrl() + "store/";
  const std::string ca = " --ca-file " + Quote(m_work / "ca.pem");
  // Both commands must refuse the capital letter. verify gets the work folder because it needs a
  // folder that exists, while m_dest must still be absent at the end.
  for (const std::string& args : {"sync " + store + " " + Quote(m_dest) + " --channel Main" + ca,
                                  "verify " + Quote(m_work.Path()) + " --url " + store + " --channel Main" + ca}) {
    SCOPED_TRACE(args);
    test::CommandRun run = Store(args);
    EXPECT_EQ(run.Status, 2) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("canal inválido \"Main\""));
    EXPECT_THAT(run.Output, HasSubstr("hint: \"Main\" is no channel name"));
  }
  EXPECT_FALSE(std::filesystem::exists(m_dest));
}

TEST_F(StoreSyncTest, APackSeedsTheFolderAndNothingMoreIsFetched) {
  // Written into the work folder, so the running server offers it at once under /install/.
  ASSERT_EQ(Store("pack " + Quote(m_source.Path()) + " " + Quote(m_work / "install") + " --version 1.4.0").Status, 0);
  test::CommandRun run = Sync("--channel classic --pack " + m_server->BaseUrl() + "install/assets-pack.json");
  ASSERT_EQ(run.Status, 0) << run.Output;
  ExpectCopy();
  std::size_t parts = 0, objects = 0;
  for (const auto& request : m_server->Requests()) {
    parts += request.Path.starts_with("/install/parts/") ? 1 : 0;
    objects += request.Path.starts_with("/store/objects/") ? 1 : 0;
  }
  EXPECT_GE(parts, 1u);
  // Zero object requests means the pack supplied all 13 files, although the channel was read from
  // the store as usual.
  EXPECT_EQ(objects, 0u);
}

TEST_F(StoreSyncTest, VerifyAgainstTheStoreFindsAndRepairsWhatIsWrong) {
  ASSERT_EQ(Sync().Status, 0);
  std::filesystem::remove(m_dest / "d1" / "f1");
  // Same length as the original 2002 bytes, so it takes a comparison of contents to report it as
  // differing.
  test::WriteFile(m_dest / "d2" / "f2", std::string(2002, 'x'));
  test::WriteFile(m_dest / "mine.txt", "x");
  std::string verify = "verify " + Quote(m_dest) + " --url " + m_server->BaseUrl() + "store/ --channel classic" +
                       " --ca-file " + Quote(m_work / "ca.pem");
  test::CommandRun found = Store(verify);
  EXPECT_EQ(found.Status, 1);
  EXPECT_THAT(found.Output, HasSubstr("missing: d1/f1\ndiffers: d2/f2\nextra: mine.txt\n"));
  // The tool's own state file also lies in the folder but is not counted as extra, so mine.txt is
  // the single one.
  EXPECT_THAT(found.Output, HasSubstr("13 files checked, 1 missing, 1 differ, 1 extra"));

  test::CommandRun repaired = Store(verify + " --repair");
  EXPECT_EQ(repaired.Status, 0) << repaired.Output;
  EXPECT_THAT(repaired.Output, HasSubstr("repaired: 2 files fetched"));
  ExpectCopy();
  // A clean status with mine.txt still there shows that extra files alone do not make verify fail.
  EXPECT_EQ(Store(verify).Status, 0);
  EXPECT_EQ(test::ReadFile(m_dest / "mine.txt"), "x") << "extra files may be the player's";
}

}  // namespace
}  // namespace vellmar
