/*
 * Tests the pieces behind the store tool's command line in process, without running the tool or a
 * server: path checks, byte rates, JSON event lines, progress text, failure hints and typo
 * suggestions. Most tests walk a table of inputs and expected results, and SCOPED_TRACE names the
 * row that failed. Event lines go through the Parsed helper first, so they are compared as JSON
 * values and not as raw text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/json.h"
#include "base/paths.h"
#include "byte_rate_option.h"
#include "content/windows_names.h"
#include "hints.h"
#include "path_checks.h"
#include "support/temp_dir.h"
#include "sync_events.h"

namespace vellmar::store {
namespace {

using testing::HasSubstr;

// The option texts are UTF-8 on every system; the checks must find non-ASCII names as the commands do.
TEST(StoreToolParts, PathChecksReadUtf8AndKeepTheirMessages) {
  test::TempDir temp;
  const std::string folder = PathToUtf8(temp.Path()) + "/José Ñandú/Überprüfung";
  const std::string file = folder + "/ñandú.pem";
  const std::string missing = folder + "/fehlt-ça";
  // The folder and the file have to exist on disk before the checks run, while the "fehlt-ça" path
  // is deliberately never created.
  std::filesystem::create_directories(PathFromUtf8(folder));
  test::WriteFile(PathFromUtf8(file), "pem");
  struct Case {
    const char* name;
    CLI::Validator check;
    std::string text;
    std::string error;
  } cases[] = {
      {"folder", ExistingFolder(), folder, ""},
      {"folder given a file", ExistingFolder(), file, "Directory is actually a file: " + file},
      {"folder missing", ExistingFolder(), missing, "Directory does not exist: " + missing},
      {"file", ExistingFile(), file, ""},
      {"file given a folder", ExistingFile(), folder, "File is actually a directory: " + folder},
      {"file missing", ExistingFile(), missing, "File does not exist: " + missing},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A CLI11 validator returns an empty string to accept a value and the error message to refuse
    // it, so "" in the table means accepted.
    EXPECT_EQ(c.check(c.text), c.error);
  }
  EXPECT_EQ(ExistingFolder().get_description(), "DIR");
  EXPECT_EQ(ExistingFile().get_description(), "FILE");
}

TEST(StoreToolParts, ByteRatesWithSuffixes) {
  struct Case {
    const char* text;
    // Suffixes are powers of 1024 in either case: "500K" is 512,000 and "1.5G" is 1,610,612,736.
    // Signs, spaces, exponents, a trailing "B" and the words nan and inf are refused.
    // "9999999999G" is well formed but comes to about 1.07e19 bytes per second, which is out of
    // range. "0" is a value, not a failure.
    std::optional<double> bytesPerSecond;
  } cases[] = {
      {"0", 0},
      {"1048576", 1048576},
      {"500K", 500 * 1024.0},
      {"10M", 10 * 1048576.0},
      {"10m", 10 * 1048576.0},
      {"1.5G", 1.5 * 1073741824.0},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1M", std::nullopt},
      {"+5M", std::nullopt},
      {"10MB", std::nullopt},
      {"10 M", std::nullopt},
      {"1e3", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"9999999999G", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing the optionals directly covers both outcomes: two empty ones are equal, and an
    // empty one never equals a number.
    EXPECT_EQ(ParseByteRate(c.text), c.bytesPerSecond);
  }
}

// Readers split the output at line ends, so a raw newline inside an event would break it in two.
// That check does not stop the test; the strict parse then runs on the same text.
JsonValue Parsed(const std::string& line) {
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one object per line";
  return JsonReader::Parse(line, JsonDialect::Strict);
}

TEST(StoreToolParts, JsonEventsAreSingleLineObjectsNamedByEvent) {
  SyncResult result;
  result.Version = "1.2";
  result.Files = 13;
  result.Fetched = 12;
  result.Failed = 1;
  SyncSnapshot early{.Files = 1, .ToFetch = 13, .Bytes = 10, .TotalBytes = 100};
  // A copy, so that early keeps its unset rate and time left for the row that expects null.
  SyncSnapshot later = early;
  later.BytesPerSecond = 2500.4;
  later.Left = std::chrono::seconds(7);
  struct Case {
    std::string line;
    const char* event;
    // Lists the members worth checking for a row; others may be present in the event without
    // failing it.
    std::vector<std::pair<const char*, std::string>> members;  // name, compact JSON value
  } cases[] = {
      {SyncEvents::Plan(SyncProgress{"plan", "1.2", 13, 0, 0, 4000, 0}),
       "plan",
       {{"version", "\"1.2\""}, {"toFetch", "13"}, {"fetchBytes", "4000"}}},
      {SyncEvents::Plan(SyncPlan{"1.2", 13, 10, 1, 2, 300, 4, false}),
       "plan",
       {{"dryRun", "true"}, {"unchanged", "10"}, {"toAdopt", "1"}, {"toFetch", "2"}, {"toDelete", "4"}}},
      {SyncEvents::Progress(early), "progress", {{"bytes", "10"}, {"bytesPerSecond", "null"}, {"secondsLeft", "null"}}},
      {SyncEvents::Progress(later), "progress", {{"bytesPerSecond", "2500"}, {"secondsLeft", "7"}}},
      {SyncEvents::Failure("d/ã.bin", "InvalidDataException: x"),
       "failure",
       {{"path", "\"d/\\u00E3.bin\""}, {"error", "\"InvalidDataException: x\""}}},
      {SyncEvents::Result(1, result, "SyncException: 1 arquivos falharam", 2.5),
       "result",
       {{"status", "1"}, {"ok", "false"}, {"fetched", "12"}, {"failed", "1"}, {"seconds", "2.500"}}},
      {SyncEvents::Result(0, std::nullopt, std::nullopt, 0.25), "result", {{"status", "0"}, {"ok", "true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    JsonValue value = Parsed(c.line);
    ASSERT_EQ(value.Type(), JsonType::Object);
    ASSERT_NE(value.Find("event"), nullptr);
    EXPECT_EQ(value.Find("event")->Text(), c.event);
    for (const auto& [name, json] : c.members) {
      SCOPED_TRACE(name);
      ASSERT_NE(value.Find(name), nullptr);
      EXPECT_EQ(JsonWriter::Compact(*value.Find(name)), json);
    }
  }
  // Without a SyncResult the version must be absent altogether; Find returns nullptr for that,
  // whereas a null member would be found.
  EXPECT_EQ(Parsed(SyncEvents::Result(3, std::nullopt, "x", 1)).Find("version"), nullptr)
      << "no counts before the run started";
}

TEST(StoreToolParts, ProgressTextsForPeople) {
  // One of four MB is done and no rate is set, so the line ends after the sizes. The parts for
  // speed, time left and failures appear once their fields are filled.
  SyncSnapshot snapshot{.Files = 3, .ToFetch = 10, .Bytes = 1048576, .TotalBytes = 4 * 1048576};
  EXPECT_EQ(SyncEvents::ProgressLine(snapshot), "3/10 files, 1.0 MB of 4.0 MB");
  snapshot.BytesPerSecond = 524288;
  snapshot.Left = std::chrono::seconds(6);
  snapshot.Failed = 1;
  EXPECT_EQ(SyncEvents::ProgressLine(snapshot), "3/10 files, 1.0 MB of 4.0 MB, 0.5 MB/s, 6 s left, 1 failed");
  // With 1 MB of 4 MB done, 8 cells × 1/4 gives two filled ones.
  EXPECT_THAT(SyncEvents::Bar(snapshot, 8), testing::StartsWith("[##......] 3/10 files"));
  EXPECT_EQ(SyncEvents::Duration(std::chrono::seconds(59)), "59 s");
  // 185 s is 3 × 60 + 5, and 7620 s is 2 × 3600 + 7 × 60. The smaller unit is padded to two
  // digits, and from hours on the seconds are dropped.
  EXPECT_EQ(SyncEvents::Duration(std::chrono::seconds(185)), "3 min 05 s");
  EXPECT_EQ(SyncEvents::Duration(std::chrono::seconds(7620)), "2 h 07 min");
  // The split is at the first ": ", so the message keeps any later ones. An attempt line gives
  // nothing, because that file may still succeed on a later try.
  EXPECT_EQ(SyncEvents::FailureOf("FALHOU d/a: b: c"), (std::pair<std::string, std::string>{"d/a", "b: c"}));
  EXPECT_EQ(SyncEvents::FailureOf("tentativa 1/6 d/a: x"), std::nullopt);
}

TEST(StoreToolParts, HintsSayWhatToDo) {
  const Error certificate(ErrorKind::HttpRequest,
                          "SSL certificate problem: unable to get local issuer certificate (https://h/s/x)");
  const Error flat404(ErrorKind::NotFound, "https://h/s/.zd-manifest.json: HTTP 404");
  const Error pointer404(ErrorKind::NotFound, "https://h/s/channels/beta.json: HTTP 404");
  const Error refused(ErrorKind::HttpStatus, "GET https://h/s/x: 403");
  HintContext plain{"https://h/s/", false, "", false, std::nullopt};
  HintContext withCa = plain;
  withCa.CaFileGiven = true;
  HintContext beta{"https://h/s/", true, "beta", false, std::nullopt};
  HintContext betaListed = beta;
  betaListed.StoreChannels = std::vector<std::string>{"classic", "modern"};
  const Error badName(ErrorKind::Format, "canal inválido \"Main\" (letras minúsculas, dígitos e \"-\"; até 64)");
  HintContext capitalized{"https://h/s/", true, "Main", false, std::vector<std::string>{"main"}};
  const UnsafeNamesError unsafe({{"aux.txt", WindowsNameFault::ReservedName, "aux.txt"}});
  struct Case {
    const char* name;
    // Held by reference so that Error and UnsafeNamesError fit one table without being sliced. The
    // errors must therefore be named objects that outlive the table.
    const std::exception& error;
    HintContext context;
    // Empty means that no hint may be given at all, as for the flat manifest's 404 when a channel
    // was named.
    std::optional<std::string> contains;
  } cases[] = {
      {"certificate", certificate, plain, "pass it with --ca-file"},
      {"certificate despite --ca-file", certificate, withCa, "not signed by the authority in --ca-file"},
      {"flat manifest missing, no channel", flat404, plain, "pick a channel with --channel NAME"},
      {"unknown channel, store lists its channels", pointer404, betaListed, "its channels: classic, modern"},
      {"unknown channel, no listing", pointer404, beta, "does not list its channels"},
      {"channel name the format refuses", badName, capitalized,
       "\"Main\" is no channel name (1 to 64 lowercase letters, digits and \"-\"); the store's channels: main"},
      {"names Windows cannot hold", unsafe, beta, "publish it again with those files renamed"},
      {"names Windows cannot hold, channel name refused", unsafe, capitalized, "--allow-windows-unsafe"},
      {"flat 404 with a channel given is no store hint", flat404, beta, std::nullopt},
      {"other failures", refused, plain, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> hint = Hints::For(c.error, c.context);
    // Settles that both are present or both absent before the hint is dereferenced below.
    ASSERT_EQ(hint.has_value(), c.contains.has_value()) << hint.value_or("");
    if (c.contains) {
      EXPECT_THAT(*hint, HasSubstr(*c.contains));
    }
  }
}

TEST(StoreToolParts, ChannelsFromAFolderListing) {
  const char* nginxHtml =
      "<html><body><h1>Index of /store/channels/</h1><hr><pre><a href=\"../\">../</a>\r\n"
      "<a href=\"classic.json\">classic.json</a>     17-Dec-2026 10:00     55\r\n"
      "<a href=\"modern-2.json\">modern-2.json</a>   17-Dec-2026 10:00     55\r\n"
      "<a href=\"Bad.json\">Bad.json</a>\r\n</pre></body></html>";
  const char* nginxJson = R"([{"name":"classic.json","type":"file"},{"name":"beta.json","type":"file"}])";
  // Each name occurs twice in the page, in the link and in its text, but is returned once. The
  // "../" link is skipped, and so is "Bad", whose capital letter no channel name may have.
  EXPECT_EQ(Hints::ChannelsInListing(nginxHtml), (std::vector<std::string>{"classic", "modern-2"}));
  // The listing has classic first, so the expected order shows that the result is sorted.
  EXPECT_EQ(Hints::ChannelsInListing(nginxJson), (std::vector<std::string>{"beta", "classic"}));
  EXPECT_TRUE(Hints::ChannelsInListing("<html>404 Not Found</html>").empty());
}

TEST(StoreToolParts, NearestOptionForATypo) {
  // Contains both "--rate" and "--limit-rate", so a typo of one must not lead to the other.
  const std::vector<std::string> known = {"--channel",    "--concurrency", "--rate",
                                          "--limit-rate", "--dry-run",     "--json"};
  struct Case {
    const char* typed;
    std::optional<std::string> nearest;
  } cases[] = {
      {"--chanel", "--channel"}, {"--limit-rat", "--limit-rate"}, {"--dryrun", "--dry-run"},   {"--jsno", "--json"},
      {"--rtae", "--rate"},      {"--verbose", std::nullopt},     {"--channel", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Hints::NearestOption(c.typed, known), c.nearest);
  }
}

}  // namespace
}  // namespace vellmar::store
