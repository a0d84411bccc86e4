#include "content/store_publisher.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "content/block_signature.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

TEST(StorePublisher, PublishedStoreParsesBack) {
  test::TempDir source, store;
  test::WriteFile(source / "a.bin", "alpha");
  test::WriteFile(source / "d" / "b.bin", "beta");
  test::WriteFile(source / "d" / "copy.bin", "alpha");
  PublishResult result = StorePublisher::Publish({source.Path(), store.Path(), "3.1", "modern"});
  EXPECT_EQ(result.Files, 3);
  EXPECT_EQ(result.Bytes, 14);
  EXPECT_EQ(result.NewObjects, 2);
  EXPECT_FALSE(result.AlreadyPublished);

  ChannelPointer pointer = AssetChannel::ParsePointer(test::ReadFile(store / "channels" / "modern.json"), "modern");
  EXPECT_EQ(pointer, (ChannelPointer{"3.1", "manifests/modern/3.1.json"}));
  AssetManifest manifest = AssetManifest::Parse(test::ReadFile(store / pointer.ManifestKey));
  EXPECT_EQ(manifest.Version(), "3.1");
  EXPECT_EQ(manifest.TotalBytes(), 14);
  EXPECT_EQ(manifest.Files().At("d/copy.bin"), (ManifestEntry{5, Sha256Digest::Parse(Sha256::Of("alpha"))}));
  EXPECT_EQ(test::ReadFile(store / AssetChannel::ObjectKey(Sha256::Of("beta"))), "beta");

  PublishResult again = StorePublisher::Publish({source.Path(), store.Path(), "3.1", "modern"});
  EXPECT_TRUE(again.AlreadyPublished);
  EXPECT_EQ(again.NewObjects, 0);
}

TEST(StorePublisher, LargeObjectsGetABlockSignatureOnce) {
  test::TempDir source, store;
  const std::string large(300000, 'L');
  test::WriteFile(source / "large.bin", large);
  test::WriteFile(source / "small.bin", "small");
  PublishOptions options{source.Path(), store.Path(), "1", "c"};
  options.DeltaMinBytes = 100000;
  PublishResult first = StorePublisher::Publish(options);
  EXPECT_EQ(first.NewSignatures, 1);
  const std::filesystem::path signature = store / BlockSignature::KeyOf(Sha256::Of(large));
  EXPECT_EQ(BlockSignature::Parse(test::ReadFile(signature)), BlockSignature::OfFile(source / "large.bin"));
  EXPECT_FALSE(std::filesystem::exists(store / BlockSignature::KeyOf(Sha256::Of("small"))));

  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 0);
  // A store published before signatures gets them from its objects.
  std::filesystem::remove(signature);
  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 1);
  EXPECT_EQ(BlockSignature::Parse(test::ReadFile(signature)), BlockSignature::OfFile(source / "large.bin"));

  test::TempDir plain;
  options.Store = plain.Path();
  options.DeltaMinBytes = 0;
  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 0);
  EXPECT_FALSE(std::filesystem::exists(plain / BlockSignature::KeyOf(Sha256::Of(large))));
}

TEST(StorePublisher, RefusesBeforeWriting) {
  test::TempDir source, store;
  test::WriteFile(source / "a.bin", "alpha");
  struct Case {
    const char* name;
    PublishOptions options;
    ErrorKind kind;
  } cases[] = {
      {"flat with channel", {source.Path(), store / "s", "1", "c", StoreLayout::Flat}, ErrorKind::Argument},
      {"missing source", {source / "missing", store / "s", "1"}, ErrorKind::Argument},
      {"store inside source", {source.Path(), source / "store", "1"}, ErrorKind::Argument},
      {"store is source", {source.Path(), source.Path(), "1"}, ErrorKind::Argument},
      {"bad version", {source.Path(), store / "s", "-1"}, ErrorKind::Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StorePublisher::Publish(c.options);
      ADD_FAILURE() << "published";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), c.kind) << error.what();
      EXPECT_TRUE(StorePublisher::IsRefusal(error));
    }
    EXPECT_FALSE(std::filesystem::exists(store / "s"));
    EXPECT_FALSE(std::filesystem::exists(source / "store"));
  }
}

}  // namespace
}  // namespace vellmar
