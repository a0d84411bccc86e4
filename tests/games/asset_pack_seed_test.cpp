/*
 * Runs AssetPack::SeedAsync against a local test server and checks when a pack is used, what it
 * puts in the folder and what it leaves for later runs. The fixture makes 24 files and a manifest
 * for them; PublishPack builds and serves a real pack, while IndexJson with hand-made zips gives
 * control over single parts. Options() ties a run to the fixture's server, folder and manifest and
 * collects log lines and progress reports. Many tests then read the server's request list, since a
 * request that was not made is often the point.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "base/sha256.h"
#include "games/asset_pack.h"
#include "games/asset_pack_builder.h"
#include "support/full_regex.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vellmar {
namespace {

using test::Fault;
using test::MatchesFully;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

/// Puts every file below `folder` on the server under `prefix`.
void Serve(test::StoreServer& server, const std::string& prefix, const std::filesystem::path& folder) {
  for (auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    // The server is handed contents rather than paths, so the source folder may be deleted
    // afterwards.
    server.Put(prefix + item.path().lexically_relative(folder).generic_string(), test::ReadFile(item.path()));
  }
}

std::string IndexJson(const std::string& version, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string list;
  for (const auto& [name, bytes] : parts) {
    if (!list.empty()) list += ",";
    // Size and digest are true for the given bytes, but "files" is a fixed 2. Parts holding a
    // single file are still extracted, so a wrong count does not fail a part.
    list += R"({"name": ")" + name + R"(", "size": )" + std::to_string(bytes.size()) + R"(, "sha256": ")" +
            Sha256::Of(bytes) + R"(", "files": 2})";
  }
  return R"({"format": 1, "version": ")" + version + R"(", "parts": [)" + list + "]}";
}

// Shared state of the seed tests. Options() copies m_manifest at the time of the call, so a test
// that changes the files must rebuild the manifest first.
class AssetPackSeedTest : public testing::Test {
 protected:
  AssetPackSeedTest() {
    for (int i = 0; i < 24; ++i) {
      // Eight files per folder, f0 to f2, and a .png for each third index: i = 9 gives
      // f1/file9.png with 29000 bytes. The sizes add up to 756000 bytes, hence the "0.x MB"
      // patterns in the tests.
      m_files["f" + std::to_string(i / 8) + "/file" + std::to_string(i) + (i % 3 == 0 ? ".png" : ".dat")] =
          test::Content(20000 + i * 1000, i);
    }
    m_manifest = AssetManifest::Parse(test::ManifestJson("1.0.0", m_files));
  }

  /// Builds a pack of `files` as `version` (about three parts) and serves it under /install/.
  void PublishPack(const std::string& version, const test::Files& files) {
    // Both folders are gone when this returns; only what Serve put on the server remains.
    test::TempDir source;
    test::TempDir out;
    for (const auto& [path, content] : files) test::WriteFile(source / path, content);
    PackBuildOptions options{source.Path(), out.Path(), version, 200000, "assets-pack.json"};
    PackBuildResult built = AssetPackBuilder::Build(options);
    // The builder decides the number of parts, so tests compare with this instead of a constant.
    m_parts = built.Parts;
    Serve(m_server, "/install/", out.Path());
  }

  PackOptions Options() {
    PackOptions options;
    options.IndexUrl = m_server.BaseUrl() + "install/assets-pack.json";
    options.Dir = m_dir.Path();
    options.Manifest = m_manifest;
    options.Http = m_http;
    // With fewer than 10 files missing, the seed gives up before asking for the index. Hand-made
    // packs of a few files still run, because an empty folder is missing all 24.
    options.MinMissing = 10;
    // One retry after the first try, so a part that keeps failing is requested twice.
    options.Retries = 1;
    options.RetryDelayMs = 1;
    options.Log = [this](const std::string& line) {
      // The lock keeps the vectors intact if callbacks arrive from several download threads. The
      // callbacks hold `this`, so the options must not outlive the fixture.
      std::lock_guard lock(m_lock);
      m_log.push_back(line);
    };
    options.OnProgress = [this](const SyncProgress& progress) {
      std::lock_guard lock(m_lock);
      m_progress.push_back(progress);
    };
    return options;
  }

  std::vector<std::string> RequestPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : m_server.Requests()) paths.push_back(request.Path);
    return paths;
  }

  void ExpectComplete() {
    for (const auto& [path, content] : m_files) EXPECT_EQ(test::ReadFile(m_dir / path), content) << path;
  }

  test::StoreServer m_server;
  // Needs the server's certificate, so m_server has to be declared first.
  std::shared_ptr<HttpClient> m_http = AssetSync::CreateHttpClient(4, {m_server.CaPem()});
  test::TempDir m_dir;
  test::Files m_files;
  // Only a placeholder; the constructor replaces it once m_files is filled.
  AssetManifest m_manifest{"0", "", {}};
  std::int32_t m_parts = 0;
  std::mutex m_lock;
  std::vector<std::string> m_log;
  std::vector<SyncProgress> m_progress;
};

TEST_F(AssetPackSeedTest, FillsAnEmptyFolderAndRecordsItSoTheSyncFetchesNothing) {
  PublishPack("1.0.0", m_files);
  // Makes sure the run really covers several parts.
  ASSERT_GE(m_parts, 3);

  PackResult result = AssetPack::SeedAsync(Options());

  EXPECT_TRUE(result.Used);
  EXPECT_EQ(result.Extracted, 24);
  EXPECT_EQ(result.FailedParts, 0);
  EXPECT_THAT(result.Note, MatchesFully(R"(pacote 1\.0\.0: 24 arquivos extraídos, 0\.[0-9] MB, [0-9]+\.[0-9] s)"));
  ExpectComplete();
  EXPECT_FALSE(std::filesystem::exists(m_dir / ".zd-pack"));
  ASSERT_EQ(m_log.size(), 2u);
  // The log opens with what the pack offers against what is missing and closes with the result's
  // note, with nothing in between when no part fails.
  EXPECT_THAT(m_log[0],
              MatchesFully("pacote 1\\.0\\.0 \\(" + std::to_string(m_parts) +
                           R"( partes, 24 arquivos, 0\.[0-9] MB\) para 24 arquivos faltando do manifest 1\.0\.0)"));
  EXPECT_EQ(m_log[1], result.Note);
  ASSERT_FALSE(m_progress.empty());
  // The first report comes before any file is counted, and the last one has to reach both totals.
  EXPECT_EQ(m_progress.front().Fetched, 0);
  EXPECT_EQ(m_progress.back().Fetched, 24);
  EXPECT_EQ(m_progress.back().ToFetch, 24);
  EXPECT_EQ(m_progress.back().Phase, "download");
  EXPECT_EQ(m_progress.back().DownloadedBytes, m_progress.back().FetchBytes);

  auto state = AssetSync::ReadState(m_dir.Path());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Files.size(), 24u);
  // The seed records files without claiming an installed version; that is left to the sync.
  EXPECT_EQ(state->Version, std::nullopt);

  // The sync run that follows trusts the recorded files: no object is requested.
  test::PutStore(m_server, "/store/", "", "1.0.0", m_files);
  // Forgets the pack downloads so that the check below sees only the sync's own requests.
  m_server.ClearRequests();
  std::vector<std::string> syncLog;
  SyncOptions sync = test::FastOptions(m_server, "/store/", m_dir.Path(), syncLog);
  sync.Channel = "";
  sync.Http = m_http;
  SyncResult synced = AssetSync::RunAsync(sync);
  EXPECT_EQ(synced.Fetched, 0);
  EXPECT_EQ(synced.Unchanged, 24);
  // Other requests to the store are allowed; just the objects must not be fetched again.
  for (const auto& path : RequestPaths()) EXPECT_THAT(path, testing::Not(StartsWith("/store/objects/")));
}

TEST_F(AssetPackSeedTest, AFolderOfWindowsNamesRefusesAManifestItCannotHoldBeforeAnyRequest) {
  // Windows reserves the device name AUX in any letter case and with any extension, so no such
  // folder can hold this file.
  m_files["f0/Aux.dat"] = "device";
  m_manifest = AssetManifest::Parse(test::ManifestJson("1.0.0", m_files));
  PackOptions options = Options();
  options.Names = FolderNameRules::Windows;
  // The names are checked first, so the request list and the folder must both still be empty.
  EXPECT_THROW(AssetPack::SeedAsync(options), UnsafeNamesError);
  EXPECT_THAT(RequestPaths(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

TEST_F(AssetPackSeedTest, DecidesWhetherThePackIsWorthIt) {
  PublishPack("1.0.0", m_files);
  // Three reasons not to use a pack. 15 of 24 files present leaves 9 missing, under the limit of
  // 10, and this is known without a request. The other two depend on the pack's version, so the
  // index is fetched once. The last case has 20 files missing, so the limit is not what stops it.
  struct Case {
    const char* Name;
    std::int32_t Present;  // files of the manifest already on disk
    bool WithState;
    bool SameVersionOnly;
    std::string ManifestVersion;
    std::string Note;
    bool Requests;
  } cases[] = {
      {"below the threshold", 15, false, false, "1.0.0", "9 arquivos faltando (pacote a partir de 10)", false},
      {"other version, same-version pack", 0, false, true, "1.1.0",
       "pacote 1.0.0 diferente do manifest 1.1.0: arquivo por arquivo", true},
      {"other version over an installed folder", 4, true, false, "1.1.0",
       "pacote 1.0.0 atrás do manifest 1.1.0 e já há 4 arquivos instalados: só o patch", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    InstallState::FileMap state;
    int n = 0;
    for (const auto& [path, content] : m_files) {
      // Writes the first `Present` files in the order of m_files, and notes their digests for the
      // cases that have a state.
      if (n++ >= c.Present) break;
      test::WriteFile(dir / path, content);
      state[path] = Sha256::Of(content);
    }
    // Without a state the files still count as present, as the 15 of the first case show.
    if (c.WithState) InstallState::Write(dir.Path(), "0.9.0", state);
    PackOptions options = Options();
    options.Dir = dir.Path();
    options.SameVersionOnly = c.SameVersionOnly;
    options.Manifest = AssetManifest::Parse(test::ManifestJson(c.ManifestVersion, m_files));
    m_server.ClearRequests();

    // Compares the whole result, so the counters not named here must have kept their defaults.
    EXPECT_EQ(AssetPack::SeedAsync(options), (PackResult{.Used = false, .Note = c.Note}));
    EXPECT_EQ(RequestPaths().size(), c.Requests ? 1u : 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / ".zd-pack"));
  }
}

TEST_F(AssetPackSeedTest, PackOfAnotherVersionGivesWhatIsIdenticalToAFreshFolder) {
  test::Files older = m_files;
  // The pack's copy no longer matches the manifest's digest, so 23 of 24 files are taken and this
  // one stays missing for the sync. No state exists here, which is why an older pack is still
  // used.
  older["f0/file1.dat"] = "changed in the new version";
  PublishPack("0.9.0", older);

  PackResult result = AssetPack::SeedAsync(Options());

  EXPECT_TRUE(result.Used);
  EXPECT_EQ(result.Extracted, 23);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "f0/file1.dat"));
  EXPECT_EQ(test::ReadFile(m_dir / "f0/file2.dat"), m_files["f0/file2.dat"]);
}

TEST_F(AssetPackSeedTest, IndexFailuresAreTriedThreeTimesThenNoted) {
  // Status 0 means that no fault is set and the body is served as it is.
  struct Case {
    const char* Name;
    std::string Body;
    int Status;
    std::string Note;
  } cases[] = {
      {"format 2", R"({"format": 2, "version": "1.0.0", "parts": []})", 0,
       "sem pacote (FormatException: assets-pack: formato 2 (este launcher lê o 1))"},
      {"server error", "", 500, "sem pacote (HttpStatusException: GET assets-pack.json: HTTP 500)"},
      {"missing", "", 404,
       "sem pacote (FileNotFoundException: " + m_server.BaseUrl() + "install/assets-pack.json: HTTP 404)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one server, so faults, requests and log lines of the previous case must go
    // first.
    m_server.ClearFaults();
    m_server.ClearRequests();
    m_log.clear();
    m_server.Put("/install/assets-pack.json", c.Body);
    if (c.Status != 0) m_server.AddFault({.Path = "/install/assets-pack.json", .Status = c.Status});

    EXPECT_EQ(AssetPack::SeedAsync(Options()), (PackResult{.Used = false, .Note = c.Note}));
    EXPECT_EQ(m_server.RequestsTo("/install/assets-pack.json").size(), 3u);
    // Strips the 12 characters of "sem pacote (" and the closing bracket, leaving the bare error
    // text.
    const std::string error = c.Note.substr(12, c.Note.size() - 13);
    // Three requests but two log lines: the third failure goes into the note instead.
    EXPECT_THAT(m_log, ElementsAre("pacote: índice, tentativa 1: " + error, "pacote: índice, tentativa 2: " + error));
    EXPECT_EQ(m_server.RequestsTo("/install/assets-pack.json")[0].CacheControl, "no-store, no-cache");
  }
}

TEST_F(AssetPackSeedTest, FailedPartsAreNotedAndKeptForTheNextRun) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::vector<std::pair<std::string, std::string>> names{
      {"f0/file0.png", "f0/file1.dat"}, {"f0/file2.dat", "f0/file3.png"}, {"f0/file4.dat", "f0/file5.dat"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [a, b] = names[i];
    // Part i holds the pair names[i] and is called p/1.zip, p/2.zip and so on.
    parts.emplace_back("p/" + std::to_string(i + 1) + ".zip", test::ZipBytes({{a, m_files[a]}, {b, m_files[b]}}));
    m_server.Put("/install/" + parts.back().first, parts.back().second);
  }
  m_server.Put("/install/assets-pack.json", IndexJson("1.0.0", parts));
  // Parts 1 and 3 break off on each try, while part 2 arrives whole and supplies the two extracted
  // files.
  m_server.AddFault({.Path = "/install/p/1.zip", .ResetAfter = 1000});
  m_server.AddFault({.Path = "/install/p/3.zip", .ResetAfter = 1500});

  PackResult result = AssetPack::SeedAsync(Options());

  EXPECT_TRUE(result.Used);
  EXPECT_EQ(result.FailedParts, 2);
  EXPECT_EQ(result.Extracted, 2);
  EXPECT_THAT(result.Note, EndsWith(", 2 partes falharam"));
  EXPECT_EQ(test::ReadFile(m_dir / "f0/file2.dat"), m_files["f0/file2.dat"]);
  EXPECT_THAT(m_log, Contains(StartsWith("pacote: FALHOU p/1.zip: ")));
  EXPECT_THAT(m_log, Contains(StartsWith("pacote: tentativa 1/1 p/3.zip: ")));
  // Partial downloads stay in .zd-pack under the part's name with "/" made "_"; each of the two
  // tries added what it received before the reset.
  EXPECT_EQ(std::filesystem::file_size(
                AssetSync::TempOf(m_dir / ".zd-pack/p_1.zip", {0, Sha256Digest::Parse(Sha256::Of(parts[0].second))})),
            2000u);
  // A part that was extracted is deleted, even though others failed.
  EXPECT_FALSE(std::filesystem::exists(m_dir / ".zd-pack/p_2.zip"));
  // Files from the good part are recorded in spite of the failures.
  EXPECT_EQ(AssetSync::ReadState(m_dir.Path())->Files.size(), 2u);

  // The next run resumes the partial parts with a range and finishes the seed.
  m_server.ClearFaults();
  m_server.ClearRequests();
  // Removing these makes part 2 needed again, so 6 files are extracted rather than 4. They are
  // still in the recorded state, so what counts is the disk.
  for (const auto& path : {"f0/file2.dat", "f0/file3.png"}) std::filesystem::remove(m_dir / path);
  PackResult again = AssetPack::SeedAsync(Options());
  EXPECT_EQ(again.FailedParts, 0);
  EXPECT_EQ(again.Extracted, 6);
  // Resumes after the 2 x 1000 bytes already kept; part 3 likewise starts at 2 x 1500 = 3000.
  EXPECT_EQ(m_server.RequestsTo("/install/p/1.zip").at(0).Range, "bytes=2000-");
  EXPECT_EQ(m_server.RequestsTo("/install/p/3.zip").at(0).Range, "bytes=3000-");
  // The work folder goes away once no part has failed.
  EXPECT_FALSE(std::filesystem::exists(m_dir / ".zd-pack"));
}

TEST_F(AssetPackSeedTest, CompletePartOnDiskIsNotDownloadedAgain) {
  std::string zip = test::ZipBytes({{"f0/file0.png", m_files["f0/file0.png"]}});
  m_server.Put("/install/assets-pack.json", IndexJson("1.0.0", {{"a.zip", zip}}));
  // The server never gets a.zip, so the file can only come from this copy.
  test::WriteFile(m_dir / ".zd-pack/a.zip", zip);

  PackResult result = AssetPack::SeedAsync(Options());

  EXPECT_EQ(result.Extracted, 1);
  // A part found complete on disk counts as downloaded, which lets progress reach its total.
  EXPECT_EQ(result.DownloadedBytes, static_cast<std::int64_t>(zip.size()));
  EXPECT_TRUE(m_server.RequestsTo("/install/a.zip").empty());
}

TEST_F(AssetPackSeedTest, PartWhoseBytesDoNotMatchFailsAlone) {
  std::string good = test::ZipBytes({{"f0/file0.png", m_files["f0/file0.png"]}});
  std::string bad = test::ZipBytes({{"f0/file1.dat", m_files["f0/file1.dat"]}});
  m_server.Put("/install/assets-pack.json", IndexJson("1.0.0", {{"good.zip", good}, {"bad.zip", bad}}));
  m_server.Put("/install/good.zip", good);
  std::string altered = bad;
  // Flips one bit and keeps the length. The index still has the digest of the original, so the
  // digest is what refuses the part.
  altered[altered.size() / 2] ^= 0x01;
  m_server.Put("/install/bad.zip", altered);

  PackResult result = AssetPack::SeedAsync(Options());

  EXPECT_EQ(result.FailedParts, 1);
  EXPECT_EQ(result.Extracted, 1);
  EXPECT_THAT(m_log, Contains(AllOf(StartsWith("pacote: FALHOU bad.zip: InvalidDataException: "))));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "f0/file1.dat"));
  // With a failed part the work folder stays for the next run.
  EXPECT_TRUE(std::filesystem::exists(m_dir / ".zd-pack"));
}

TEST_F(AssetPackSeedTest, CorruptPartAndHostileEntriesNeverEscape) {
  std::string corrupt = "this is no zip";
  std::string hostile =
      test::ZipBytes({{"../escape.txt", "x"}, {"/abs.txt", "x"}, {"f0/file0.png", m_files["f0/file0.png"]}});
  // The digests are taken from these very bytes, so both downloads succeed and c.zip fails only
  // when it is opened as a zip.
  m_server.Put("/install/assets-pack.json", IndexJson("1.0.0", {{"c.zip", corrupt}, {"h.zip", hostile}}));
  m_server.Put("/install/c.zip", corrupt);
  m_server.Put("/install/h.zip", hostile);
  // The target is nested one level down, so "../escape.txt" would land in m_dir, where the test
  // looks for it.
  std::filesystem::path inner = m_dir / "inner";
  PackOptions options = Options();
  options.Dir = inner;
  std::filesystem::create_directories(inner);

  PackResult result = AssetPack::SeedAsync(options);

  // Only c.zip fails. Refused entries in h.zip are skipped and its good file is still placed.
  EXPECT_EQ(result.FailedParts, 1);
  EXPECT_EQ(result.Extracted, 1);
  EXPECT_THAT(m_log, Contains(StartsWith("pacote: FALHOU c.zip: InvalidDataException: ")));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
}

TEST_F(AssetPackSeedTest, CancellationPropagatesAfterRecording) {
  PublishPack("1.0.0", m_files);
  std::stop_source stop;
  PackOptions options = Options();
  options.Cancel = stop.get_token();
  // One download at a time, so that the stop request comes while work is still left.
  options.Concurrency = 1;
  options.OnProgress = [&](const SyncProgress& progress) {
    // The first report has Fetched at 0; stopping there could leave nothing to record.
    if (progress.Fetched > 0) stop.request_stop();
  };
  EXPECT_THROW(AssetPack::SeedAsync(options), CancelledError);
  auto state = AssetSync::ReadState(m_dir.Path());
  ASSERT_TRUE(state);
  // The exception must not lose finished work: files placed before the stop are already in the
  // state.
  EXPECT_FALSE(state->Files.empty());
}

}  // namespace
}  // namespace vellmar
