#include "update/file_downloader.h"

#include <gtest/gtest.h>

#include "content/asset_sync.h"
#include "support/error_message.h"
#include "support/store_server.h"

namespace vellmar {
namespace {

TEST(FileDownloaderText, AFeedIsRefusedOnceItPassesItsLimit) {
  test::StoreServer server;
  auto downloader = FileDownloader(AssetSync::CreateHttpClient(1, {.CaPem = server.CaPem()}));
  const std::string url = server.BaseUrl() + "launcher/releases.win.json";
  server.Put("/launcher/releases.win.json", std::string(FileDownloader::kMaxText, ' '));
  EXPECT_EQ(downloader.DownloadString(url, {}, 1).size(), static_cast<std::size_t>(FileDownloader::kMaxText));

  // Without end: counted while it streams, and cut off at the limit instead of the time limit.
  server.AddFault({.Path = "/launcher/releases.win.json", .Endless = true});
  EXPECT_EQ(test::ErrorMessage(ErrorKind::Format, [&] { downloader.DownloadString(url, {}, 1); }),
            "GET " + url + ": documento passa do limite de 4 MiB");
}

}  // namespace
}  // namespace vellmar
