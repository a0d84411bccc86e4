/*
 * Runs the store tool as a separate process and judges key generation, signing, re-signing and
 * signature checks by exit status, printed text and the files left on disk. SigningKey and
 * StoreSignature read those files back in the test process, so the tool's claims are compared with
 * what it really wrote. The fixture prepares source, store and key folders and one generated key
 * before a signing test starts. Refused commands are tested by taking a snapshot of the store
 * first and expecting an equal one afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "content/signing_key.h"
#include "content/store_signature.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using testing::HasSubstr;

test::CommandRun RunStoreCommand(const std::string& args) {
  return test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " " + args);
}

// Maps each path below root to its bytes, or to "<dir>" for a folder, so comparing two snapshots
// reveals added, removed and changed entries, empty folders included. Times and permissions are
// not recorded. A missing root gives an empty map.
std::map<std::string, std::string> FolderSnapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    files[entry.path().lexically_relative(root).generic_string()] =
        entry.is_regular_file() ? test::ReadFile(entry.path()) : "<dir>";
  }
  return files;
}

TEST(StoreKeygen, WritesAKeyOnlyItsOwnerCanReadAndPrintsItsPublicHalf) {
  test::TempDir dir;
  const fs::path keyFile = dir / "operator.key";
  test::CommandRun run = RunStoreCommand("keygen " + Quote(keyFile));
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The comparison is for equality with mode 0600, so a single group or other bit fails the test.
  EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(keyFile), 32u);
  const PublicKey key = SigningKey::Load(keyFile).Public();
  EXPECT_THAT(run.Output, HasSubstr("public key " + key.Base64() + "\n"));
  EXPECT_THAT(run.Output, HasSubstr("key id " + key.KeyId() + "\n"));

  // A second keygen on the same path has to fail and leave the first key's bytes alone, because
  // overwriting them would lose the private key for good.
  const std::string before = test::ReadFile(keyFile);
  EXPECT_NE(RunStoreCommand("keygen " + Quote(keyFile)).Status, 0);
  EXPECT_EQ(test::ReadFile(keyFile), before);
}

class StoreSigning : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(m_source / "game.exe", "MZ");
    // The key must exist before Load reads it. A failed ASSERT in SetUp also keeps the test body
    // from running without a key.
    ASSERT_EQ(RunStoreCommand("keygen " + Quote(m_keys / "a.key")).Status, 0);
    m_public = SigningKey::Load(m_keys / "a.key").Public().Base64();
  }

  // Builds the argument text only; RunStoreCommand runs it. Tests append further options, such as
  // " --expires 100000d", at the end.
  std::string Publish(const std::string& version, const fs::path& key) {
    return "publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version " + version +
           " --channel beta --sign-key " + Quote(key);
  }
  // Reads the beta channel's current statement from disk. No key is passed in, so who signed it is
  // left to check-signatures.
  SignedStatement Statement() const {
    return StoreSignature::ReadUnchecked(test::ReadFile(m_store / "channels" / "beta.json.sig"));
  }

  test::TempDir m_source;
  test::TempDir m_store;
  test::TempDir m_keys;
  std::string m_public;
};

TEST_F(StoreSigning, PublishSignsResignRenewsAndCheckSignaturesJudges) {
  test::CommandRun published = RunStoreCommand(Publish("1.0.0", m_keys / "a.key"));
  ASSERT_EQ(published.Status, 0) << published.Output;
  EXPECT_THAT(published.Output, HasSubstr("signed channels/beta.json: serial "));
  const SignedStatement first = Statement();
  EXPECT_EQ(first.Version, "1.0.0");

  test::CommandRun checked = RunStoreCommand("check-signatures " + Quote(m_store.Path()) + " --key " + m_public);
  EXPECT_EQ(checked.Status, 0) << checked.Output;
  EXPECT_THAT(checked.Output, HasSubstr("ok channels/beta.json: 1.0.0"));

  ASSERT_EQ(
      RunStoreCommand("resign " + Quote(m_store.Path()) + " --sign-key " + Quote(m_keys / "a.key") + " --expires 3d")
          .Status,
      0);
  EXPECT_EQ(Statement().Serial, first.Serial + 1);
  // The key is still the right one, yet this check fails: the new statement lasts 3 days, and the
  // tool reports anything expiring in under 7.
  checked = RunStoreCommand("check-signatures " + Quote(m_store.Path()) + " --key " + m_public);
  EXPECT_EQ(checked.Status, 1);
  EXPECT_THAT(checked.Output, HasSubstr("FAILED channels/beta.json: assinatura: expira em menos de 7 dias"));

  // The short expiry is still in place, so both failures exit with 1 and only the message shows
  // that this one is about an untrusted key.
  ASSERT_EQ(RunStoreCommand("keygen " + Quote(m_keys / "b.key")).Status, 0);
  const std::string other = SigningKey::Load(m_keys / "b.key").Public().Base64();
  checked = RunStoreCommand("check-signatures " + Quote(m_store.Path()) + " --key " + other);
  EXPECT_EQ(checked.Status, 1);
  EXPECT_THAT(checked.Output, HasSubstr("nenhuma assinatura válida de uma chave confiável"));
}

TEST_F(StoreSigning, PublishingWithoutTheKeyOntoASignedChannelFailsAndLeavesTheChannelValid) {
  ASSERT_EQ(RunStoreCommand(Publish("1.0.0", m_keys / "a.key")).Status, 0);
  // New bytes and a new version give the publish real work to do, so an unchanged store cannot be
  // explained by there being nothing to write.
  test::WriteFile(m_source / "game.exe", "MZ2");
  const auto storeBefore = FolderSnapshot(m_store.Path());
  test::CommandRun run = RunStoreCommand("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) +
                                         " --version 1.1.0 --channel beta");
  EXPECT_EQ(run.Status, 2) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("--sign-key"));
  EXPECT_THAT(run.Output, HasSubstr("beta.json.sig"));
  EXPECT_EQ(FolderSnapshot(m_store.Path()), storeBefore);
  test::CommandRun checked = RunStoreCommand("check-signatures " + Quote(m_store.Path()) + " --key " + m_public);
  EXPECT_EQ(checked.Status, 0) << checked.Output;
}

TEST_F(StoreSigning, AnExpiryPastTheLatestDateIsAUsageErrorBeforeAnythingIsWritten) {
  ASSERT_EQ(RunStoreCommand(Publish("1.0.0", m_keys / "a.key")).Status, 0);
  test::WriteFile(m_source / "game.exe", "MZ2");
  const auto storeBefore = FolderSnapshot(m_store.Path());
  // 100000 days is about 273 years and 9999999 days about 27,000 years; both must end in the usage
  // error, for publish, and the smaller one for resign too.
  for (const std::string& args :
       {Publish("1.1.0", m_keys / "a.key") + " --expires 100000d",
        Publish("1.1.0", m_keys / "a.key") + " --expires 9999999d",
        "resign " + Quote(m_store.Path()) + " --sign-key " + Quote(m_keys / "a.key") + " --expires 100000d"}) {
    SCOPED_TRACE(args);
    test::CommandRun run = RunStoreCommand(args);
    EXPECT_EQ(run.Status, 2) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("the latest expiry a statement can carry"));
    EXPECT_EQ(FolderSnapshot(m_store.Path()), storeBefore);
  }
}

TEST_F(StoreSigning, PublishRefusesAKeyInsideTheSourceOrTheStore) {
  fs::copy_file(m_keys / "a.key", m_source / "a.key");
  fs::create_directories(m_store / "keys");
  fs::copy_file(m_keys / "a.key", m_store / "keys" / "a.key");
  // Taken after the key is planted, so the copy under keys belongs to the expected state.
  const auto storeBefore = FolderSnapshot(m_store.Path());
  for (const fs::path& key : {m_source / "a.key", m_store / "keys" / "a.key"}) {
    SCOPED_TRACE(key.string());
    test::CommandRun run = RunStoreCommand(Publish("1.0.0", key));
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Output, HasSubstr("the private key must not be inside the source or the store"));
    EXPECT_EQ(FolderSnapshot(m_store.Path()), storeBefore);
  }
}

}  // namespace
}  // namespace vellmar
