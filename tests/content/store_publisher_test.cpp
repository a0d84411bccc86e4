/*
 * Publishes small temporary source folders into temporary stores and reads the results back with
 * the parsers a consumer would use. A channel pointer leads to a manifest, the manifest's SHA-256
 * values lead to objects, and large objects also have a block signature beside them. The tests
 * publish repeatedly into one store, so the counts in each PublishResult depend on what earlier
 * calls left there. Refused publishes must leave neither objects nor half-finished copies.
 */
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

// Three files hold 5 + 4 + 5 = 14 bytes, but a.bin and d/copy.bin have the same content and share
// one object, so only two objects are new.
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

  // Follows the chain from the pointer's ManifestKey to the manifest, then to an object named by
  // its content's hash.
  ChannelPointer pointer = AssetChannel::ParsePointer(test::ReadFile(store / "channels" / "modern.json"), "modern");
  EXPECT_EQ(pointer, (ChannelPointer{"3.1", "manifests/modern/3.1.json"}));
  AssetManifest manifest = AssetManifest::Parse(test::ReadFile(store / pointer.ManifestKey));
  EXPECT_EQ(manifest.Version(), "3.1");
  EXPECT_EQ(manifest.TotalBytes(), 14);
  EXPECT_EQ(manifest.Files().At("d/copy.bin"), (ManifestEntry{5, Sha256Digest::Parse(Sha256::Of("alpha"))}));
  EXPECT_EQ(test::ReadFile(store / AssetChannel::ObjectKey(Sha256::Of("beta"))), "beta");

  // The same version with the same content is accepted as already published; with other content it
  // would be refused, as a later test shows.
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
  // The threshold lies between the two files: 300000 bytes get a signature, the 5 bytes of
  // small.bin do not.
  options.DeltaMinBytes = 100000;
  PublishResult first = StorePublisher::Publish(options);
  EXPECT_EQ(first.NewSignatures, 1);
  const std::filesystem::path signature = store / BlockSignature::KeyOf(Sha256::Of(large));
  EXPECT_EQ(BlockSignature::Parse(test::ReadFile(signature)), BlockSignature::OfFile(source / "large.bin"));
  EXPECT_FALSE(std::filesystem::exists(store / BlockSignature::KeyOf(Sha256::Of("small"))));

  // The signature is already in the store, so the second run writes none.
  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 0);
  // A store published before signatures gets them from its objects.
  std::filesystem::remove(signature);
  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 1);
  EXPECT_EQ(BlockSignature::Parse(test::ReadFile(signature)), BlockSignature::OfFile(source / "large.bin"));

  test::TempDir plain;
  options.Store = plain.Path();
  // A threshold of 0 turns signatures off rather than giving one to every file. The fresh store
  // makes sure none is left from the runs above.
  options.DeltaMinBytes = 0;
  EXPECT_EQ(StorePublisher::Publish(options).NewSignatures, 0);
  EXPECT_FALSE(std::filesystem::exists(plain / BlockSignature::KeyOf(Sha256::Of(large))));
}

/// Bytes that differ from block to block, so that a block out of place changes the signature.
std::string Varied(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the same size and seed give the same
    // bytes on every platform. The tests rely on this to rebuild a file's content later.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after very few steps.
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

/// The files directly in the store's objects folder (copies not yet named after their hash).
std::vector<std::string> LooseInObjects(const std::filesystem::path& store) {
  std::vector<std::string> found;
  // The iterator does not descend, so finished objects in their subfolders are not listed. It
  // throws if the folder is missing, so call this only after a publish has created it.
  for (const auto& entry : std::filesystem::directory_iterator(store / "objects")) {
    if (entry.is_regular_file()) found.push_back(entry.path().filename().string());
  }
  return found;
}

TEST(StorePublisher, ALargeFileKeepsItsObjectSignatureAndManifestBytesAndLeavesNoCopyBehind) {
  test::TempDir source, store;
  // Five blocks of the default size, the last one short.
  const std::string large = Varied(4 * 65536 + 1234, 7);
  test::WriteFile(source / "large.bin", large);
  test::WriteFile(source / "copy.bin", large);
  // With copy.bin equal to large.bin this makes two distinct contents, and only the large one,
  // 263378 bytes, is above the threshold.
  test::WriteFile(source / "small.bin", "small");
  PublishOptions options{source.Path(), store.Path(), "1", "c"};
  options.DeltaMinBytes = 100000;
  PublishResult first = StorePublisher::Publish(options);
  EXPECT_EQ(first.NewObjects, 2);
  EXPECT_EQ(first.NewSignatures, 1);
  const std::string sha = Sha256::Of(large);
  EXPECT_EQ(test::ReadFile(store / AssetChannel::ObjectKey(sha)), large);
  // Compares the stored bytes themselves, not parsed values, so a change in the written form shows
  // up too.
  EXPECT_EQ(test::ReadFile(store / BlockSignature::KeyOf(sha)),
            BlockSignature::OfFile(source / "large.bin").Serialize());
  AssetManifest manifest = AssetManifest::Parse(test::ReadFile(store / first.ManifestKey));
  // Must be fatal, as the next lines dereference the pointer.
  ASSERT_NE(manifest.Files().Find("large.bin"), nullptr);
  EXPECT_EQ(manifest.Files().Find("large.bin")->Size, static_cast<std::int64_t>(large.size()));
  EXPECT_EQ(manifest.Files().Find("large.bin")->Sha256.Hex(), sha);
  EXPECT_TRUE(LooseInObjects(store.Path()).empty());

  // The same content under a new version: nothing new, and no copy left behind.
  options.Version = "2";
  PublishResult second = StorePublisher::Publish(options);
  EXPECT_EQ(second.NewObjects, 0);
  EXPECT_EQ(second.NewSignatures, 0);
  EXPECT_TRUE(LooseInObjects(store.Path()).empty());

  // Changed content of the same size and path (a manifest suggests the object is there: it is not).
  const std::string changed = Varied(large.size(), 8);
  // copy.bin keeps the old content, so exactly one new object and one new signature are due.
  test::WriteFile(source / "large.bin", changed);
  options.Version = "3";
  PublishResult third = StorePublisher::Publish(options);
  EXPECT_EQ(third.NewObjects, 1);
  EXPECT_EQ(third.NewSignatures, 1);
  EXPECT_EQ(test::ReadFile(store / AssetChannel::ObjectKey(Sha256::Of(changed))), changed);
  EXPECT_EQ(test::ReadFile(store / BlockSignature::KeyOf(Sha256::Of(changed))),
            BlockSignature::OfFile(source / "large.bin").Serialize());

  // A refused publish (same version, other content) removes its copies.
  test::WriteFile(source / "new.bin", Varied(large.size() + 1, 9));
  // The version is still "3", now with new.bin added, which makes it a different content under a
  // published version.
  EXPECT_THROW(StorePublisher::Publish(options), Error);
  EXPECT_TRUE(LooseInObjects(store.Path()).empty());
  // Rebuilds the content of new.bin from its size and seed to show that its object was not stored
  // under its final name either.
  EXPECT_FALSE(std::filesystem::exists(store / AssetChannel::ObjectKey(Sha256::Of(Varied(large.size() + 1, 9)))));
}

TEST(StorePublisher, RefusesBeforeWriting) {
  test::TempDir source, store;
  test::WriteFile(source / "a.bin", "alpha");
  // The stores are named as folders that do not exist yet, since the temporary folder itself is
  // already there. Their absence after the call then proves that the refusal came before the first
  // write.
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
  // Contradictory or unusable folders and options give Argument, a malformed version gives Format,
  // and IsRefusal must hold for both kinds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StorePublisher::Publish(c.options);
      // Reached only if Publish returns without throwing; the failure is not fatal, so the
      // remaining cases still run.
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
