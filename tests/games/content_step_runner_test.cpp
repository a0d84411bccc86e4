/*
 * Checks how ContentStepRunner reports a manifest with a file name the target folder cannot hold.
 * The manifest goes in through the options, and the returned ContentResult, present when the step
 * failed, carries the reason that is also logged.
 */
#include "games/content_step_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/store_fixture.h"
#include "support/store_server.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::StartsWith;

TEST(ContentStepRunner, AManifestTheFolderCannotHoldIsAListFailureNotARetry) {
  test::StoreServer server;
  test::TempDir dir;
  std::vector<std::string> log;
  const AssetManifest manifest = test::PutStore(server, "/store/", "classic", "2.0.0", {{"Data/CON.bin", "x"}});
  ContentSinks sinks;
  sinks.Log = [&](const std::string& line) { log.push_back(line); };
  ContentStepRunner runner(AssetSync::CreateHttpClient(2, {server.CaPem()}), sinks, {1, 1, 2000});

  SyncOptions options;
  options.Url = server.BaseUrl() + "store/";
  options.Channel = "classic";
  options.Dir = dir / "game";
  options.Manifest = manifest;
  // Set explicitly so that CON.bin is refused on every system the test runs on, not just on
  // Windows.
  options.Names = FolderNameRules::Windows;
  SyncResult result;
  std::optional<ContentResult> failed = runner.SyncAsync(ContentStep::Game, "[clássico] ", options, result, {});

  const std::string error = "manifest: nomes que o Windows não aceita: \"Data/CON.bin\" (nome reservado \"CON.bin\")";
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, (ContentResult{.Outcome = ContentOutcome::ListFailed, .Step = ContentStep::Game, .Error = error}));
  EXPECT_THAT(log, Contains("[clássico] falhou: " + error));
  // The names are checked before anything is written, so not even the folder is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "game"));
}

}  // namespace
}  // namespace vellmar
