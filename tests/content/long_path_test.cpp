/*
 * Runs file calls, publishing, syncing, delta updates and pack handling on paths of 300 bytes or
 * more, beyond the classic Windows limit of 260 characters. DeepFolder builds the nested folders,
 * and each test sets the strict variable first so that the platform layer refuses long paths in
 * the plain form. The larger tests go from a deep source through a store or pack to a deep target
 * and compare the bytes at the end. Assertions on the path length guard against a setup that is
 * too short to prove anything.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "content/asset_sync.h"
#include "content/install_state.h"
#include "content/store_publisher.h"
#include "games/asset_pack_builder.h"
#include "games/asset_pack_index.h"
#include "games/pack_extractor.h"
#include "platform/directory_listing.h"
#include "platform/file_io.h"
#include "platform/hard_link.h"
#include "platform/lock_file.h"
#include "platform/output_file.h"
#include "platform/private_file.h"
#include "support/scoped_variable.h"
#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

constexpr std::size_t kLongPath = 300;

/// Makes the Windows platform layer refuse, as Windows does, a long path handed to it without the
/// extended form (Wine would take it); nothing on other systems.
const char* const kStrict = "VELLMAR_STRICT_LONG_PATHS";

/// A folder below `base` deep enough that `fileName` inside it has an absolute path of at least
/// `length` characters (Windows' classic limit is 260).
std::filesystem::path DeepFolder(const std::filesystem::path& base, std::string_view fileName,
                                 std::size_t length = kLongPath) {
  std::filesystem::path folder = std::filesystem::absolute(base);
  // Counts UTF-8 bytes, of which a level with a one-digit number adds 50: the separator, 7 for
  // "nível-", the digit, a hyphen and 40 x. With a base of 20 bytes and "durable.bin" the path
  // starts at 32, has 282 after five levels and passes 300 with the sixth.
  for (int level = 0; PathToUtf8(folder / fileName).size() < length; ++level) {
    folder /= PathFromUtf8("nível-" + std::to_string(level) + "-" + std::string(40, 'x'));
  }
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(LongPaths, FileCallsWorkBeyondTheClassicLimit) {
  test::ScopedVariable strict(kStrict, "1");
  test::TempDir dir;
  std::filesystem::path folder = DeepFolder(dir.Path(), "durable.bin");
  ASSERT_GE(PathToUtf8(folder / "durable.bin").size(), kLongPath);

  platform::WriteFileDurably(folder / "durable.bin", "durable");
  EXPECT_EQ(test::ReadFile(folder / "durable.bin"), "durable");

  auto output = platform::OutputFile::Open(folder / "output.bin", platform::OutputFile::Mode::Truncate);
  output.Write("out");
  output.StartWriteBack();
  // Closed before the move, so that the content is complete and no open handle stands in the way
  // of the rename.
  output.Close();
  platform::MoveNoReplace(folder / "output.bin", folder / "moved.bin");
  EXPECT_EQ(test::ReadFile(folder / "moved.bin"), "out");

  platform::WriteNewPrivateFile(folder / "private.key", "secret");
  EXPECT_EQ(test::ReadFile(folder / "private.key"), "secret");

  // Not every file system has hard links, so a refusal is accepted; if the link is made, both
  // names must count as one file with two links.
  if (platform::HardLink(folder / "moved.bin", folder / "linked.bin")) {
    EXPECT_EQ(platform::HardLinkCount(folder / "linked.bin"), 2u);
  }
  {
    // The first lock is held until the block ends, so the second attempt must fail even within the
    // same process.
    auto lock = platform::LockFile::TryAcquire(folder / "run.lock");
    EXPECT_TRUE(lock.has_value());
    EXPECT_FALSE(platform::LockFile::TryAcquire(folder / "run.lock").has_value());
  }

  std::error_code error;
  auto entries = platform::ListDirectory(folder, error);
  ASSERT_FALSE(error) << error.message();
  // durable.bin, moved.bin and private.key are sure to be there; the linked file and the lock file
  // may add to them.
  EXPECT_GE(entries.size(), 3u);
}

TEST(LongPaths, PublishSyncAndVerifyAFileAtThreeHundredCharacters) {
  test::ScopedVariable strict(kStrict, "1");
  test::TempDir source, www, install;
  std::filesystem::path sourceFolder = DeepFolder(source.Path(), "mapa.bin");
  std::u8string generic = (sourceFolder.lexically_relative(source.Path()) / "mapa.bin").generic_u8string();
  // generic_u8string returns char8_t text with forward slashes; copying it byte by byte gives the
  // UTF-8 std::string form in which the store names its files.
  const std::string relative(generic.begin(), generic.end());
  const std::string content = test::Content(70000, 14);
  test::WriteFile(sourceFolder / "mapa.bin", content);
  test::WriteFile(source / "short.txt", "short");

  // The store is written below www, which the server started later serves as its root, hence the
  // "/store/" in the options.
  PublishResult published = StorePublisher::Publish({source.Path(), www / "store", "1.0", "long"});
  EXPECT_EQ(published.Files, 2);

  // The installed copy sits deeper than the source: the synced file's own path passes the limit.
  std::filesystem::path target = DeepFolder(install.Path(), relative, kLongPath + relative.size() / 2);
  test::StoreServer server(www.Path());
  std::vector<std::string> log;
  SyncOptions options = test::FastOptions(server, "/store/", target, log);
  options.Channel = "long";
  SyncResult first = AssetSync::RunAsync(options);
  EXPECT_EQ(first.Fetched, 2);
  EXPECT_EQ(first.Failed, 0);
  ASSERT_GE(PathToUtf8(target / PathFromUtf8(relative)).size(), kLongPath);
  EXPECT_EQ(test::ReadFile(target / PathFromUtf8(relative)), content);

  // A second run reads the recorded state and the folder back and finds nothing to do.
  SyncResult second = AssetSync::RunAsync(options);
  EXPECT_EQ(second.Fetched, 0);
  // Whether a file counts as unchanged or as adopted does not matter here, only that neither is
  // fetched again.
  EXPECT_EQ(second.Unchanged + second.Adopted, 2);
  auto state = InstallState::Read(target);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Version, "1.0");
}

TEST(LongPaths, ADeltaUpdateRebuildsAFileAtThreeHundredCharacters) {
  test::ScopedVariable strict(kStrict, "1");
  test::TempDir source, www, install;
  std::filesystem::path sourceFolder = DeepFolder(source.Path(), "mapa.pak");
  std::u8string generic = (sourceFolder.lexically_relative(source.Path()) / "mapa.pak").generic_u8string();
  const std::string relative(generic.begin(), generic.end());
  std::string content = test::Content(600000, 3);
  test::WriteFile(sourceFolder / "mapa.pak", content);
  PublishOptions publish{source.Path(), www / "store", "1.0", "long"};
  // Publisher and client both need the lowered limit: the default might leave a file of 600000
  // bytes without a signature or without a delta.
  publish.DeltaMinBytes = 100000;
  StorePublisher::Publish(publish);

  // The relative path is long by itself, so a limit of kLongPath could be met without any extra
  // folder. With a base of 20 bytes and a relative path of 308 the start is 329; the limit of 300
  // + 154 = 454 then forces three more levels.
  std::filesystem::path target = DeepFolder(install.Path(), relative, kLongPath + relative.size() / 2);
  test::StoreServer server(www.Path());
  std::vector<std::string> log;
  SyncOptions options = test::FastOptions(server, "/store/", target, log);
  options.Channel = "long";
  options.DeltaMinBytes = 100000;
  ASSERT_EQ(AssetSync::RunAsync(options).Failed, 0);

  // Replaces 5000 bytes in place, so the size stays 600000 and most of the file can be reused.
  content.replace(300000, 5000, test::Content(5000, 9));
  test::WriteFile(sourceFolder / "mapa.pak", content);
  publish.Version = "2.0";
  EXPECT_EQ(StorePublisher::Publish(publish).NewSignatures, 1);
  log.clear();
  SyncResult update = AssetSync::RunAsync(options);
  EXPECT_EQ(update.Failed, 0);
  // A whole download would take 600000 bytes, so staying below 300000 shows that the delta was
  // used.
  EXPECT_LT(update.DownloadedBytes, static_cast<std::int64_t>(content.size()) / 2);
  ASSERT_GE(PathToUtf8(target / PathFromUtf8(relative)).size(), kLongPath);
  EXPECT_EQ(test::ReadFile(target / PathFromUtf8(relative)), content);
}

TEST(LongPaths, APackBuiltAndExtractedAtThreeHundredCharacters) {
  test::ScopedVariable strict(kStrict, "1");
  test::TempDir source, out, install;
  std::filesystem::path sourceFolder = DeepFolder(source.Path(), "mapa.bin");
  std::u8string generic = (sourceFolder.lexically_relative(source.Path()) / "mapa.bin").generic_u8string();
  const std::string relative(generic.begin(), generic.end());
  // The same map fills the source folder and later the manifest, so the hashes the extractor
  // checks against belong to the packed content.
  test::Files files{{relative, test::Content(300000, 4)}, {"short.txt", "short"}};
  for (const auto& [path, content] : files) test::WriteFile(source.Path() / PathFromUtf8(path), content);
  // The pack's own parts land deep as well.
  std::filesystem::path outFolder = DeepFolder(out.Path(), "parts/classic-pack-1.0-001.zip");

  PackBuildResult built = AssetPackBuilder::Build({source.Path(), outFolder, "1.0", 500000, "classic-pack.json"});
  EXPECT_EQ(built.Files, 2);
  AssetPackIndex index = AssetPackIndex::Parse(test::ReadFile(outFolder / "classic-pack.json"));
  std::filesystem::path target = DeepFolder(install.Path(), relative, kLongPath + relative.size() / 2);
  AssetManifest manifest = AssetManifest::Parse(test::ManifestJson("1.0", files));
  VerifiedFiles verified;
  std::int32_t extracted = 0;
  // The files may be spread over several parts, so the counts are added up. Each part gets its own
  // extractor, while `verified` is shared by all of them.
  for (const auto& part : index.Parts) {
    ASSERT_GE(PathToUtf8(outFolder / PathFromUtf8(part.Name)).size(), kLongPath);
    extracted += PackExtractor(target, manifest, verified, {}).Extract(outFolder / PathFromUtf8(part.Name), {});
  }
  EXPECT_EQ(extracted, 2);
  ASSERT_GE(PathToUtf8(target / PathFromUtf8(relative)).size(), kLongPath);
  EXPECT_EQ(test::ReadFile(target / PathFromUtf8(relative)), files[relative]);
}

}  // namespace
}  // namespace vellmar
