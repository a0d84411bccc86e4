/*
 * Runs the publish command on a small source tree and checks the store it leaves: the pointer, the
 * manifest and the objects named by their hash. Successful runs are checked by rebuilding the
 * expected manifest from the source files and hashing each object listed. Refused runs are checked
 * by comparing a snapshot of the store from before with one from after. Most tests publish once
 * first, so that a refusal has existing content it could damage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "base/json.h"
#include "base/sha256.h"
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "support/full_regex.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

test::CommandRun RunStore(const std::string& args) {
  return test::RunCommand(test::Quote(VELLMAR_STORE_EXE) + " " + args);
}

using test::Quote;

// Every file below `root` with its content, to show that a refused run wrote nothing.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  // The directory iterator would throw on a missing folder; an empty map lets a store that was
  // never created be compared as well.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are recorded too, so a run that creates just an empty folder still changes the
    // snapshot.
    files[entry.path().lexically_relative(root).generic_string()] =
        entry.is_regular_file() ? test::ReadFile(entry.path()) : "<dir>";
  }
  return files;
}

// Holds the source tree and an empty store for each test. The tree has five files with four
// different contents, and among them are an empty file, a nested folder and a name with a space
// and a letter outside ASCII.
class StorePublish : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(m_source / "a.txt", "hello\n");
    // Has the same content as a.txt, so the two share one object.
    test::WriteFile(m_source / "data" / "sub" / "same.txt", "hello\n");
    test::WriteFile(m_source / "data" / "big.bin", std::string(300000, 'z'));
    test::WriteFile(m_source / "music" / "Título 1.ogg", "ogg");
    test::WriteFile(m_source / "empty", "");
  }

  // The manifest at `key` lists exactly the source's files, and every object matches its entry.
  AssetManifest ExpectCompleteStore(const std::string& key) {
    AssetManifest manifest = AssetManifest::Parse(test::ReadFile(m_store / key));
    // Built from the source folder and not from the manifest, so that a file the manifest leaves
    // out is noticed.
    std::map<std::string, ManifestEntry> expected;
    for (const auto& entry : fs::recursive_directory_iterator(m_source.Path())) {
      if (!entry.is_regular_file()) continue;
      std::string content = test::ReadFile(entry.path());
      // The key is the path relative to the source with forward slashes, the form used in the
      // manifest.
      expected[entry.path().lexically_relative(m_source.Path()).generic_string()] = {
          static_cast<std::int64_t>(content.size()), Sha256Digest::Parse(Sha256::Of(content))};
    }
    std::map<std::string, ManifestEntry> listed;
    for (const auto& [path, entry] : manifest.Files()) listed.emplace(path, entry);
    // Comparing whole maps catches missing files, extra files and wrong sizes or hashes at once.
    EXPECT_EQ(listed, expected);
    for (const auto& [path, entry] : manifest.Files()) {
      fs::path object = m_store / AssetChannel::ObjectKey(entry.Sha256.Hex());
      // Hashes the stored bytes again, because an object with the right name could still hold the
      // wrong content.
      EXPECT_EQ(Sha256::HashFile(object).Sha256, entry.Sha256) << path;
    }
    return manifest;
  }

  test::TempDir m_source, m_store;
};

TEST_F(StorePublish, WritesAChannel) {
  test::CommandRun run = RunStore("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) +
                                  " --version 1.4.0 --channel classic");
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The contents add up to 300,015 bytes, or 0.286 of 1,048,576, printed as 0.3 MB. Five files
  // make four objects because a.txt and same.txt are equal.
  EXPECT_THAT(run.Output, test::MatchesFully("published 1.4.0 .*: 5 files, 0.3 MB, 4 new objects, [0-9.]+ s\n"));
  JsonValue pointer = JsonReader::Parse(test::ReadFile(m_store / "channels" / "classic.json"), JsonDialect::Strict);
  EXPECT_EQ(pointer.Find("version")->Text(), "1.4.0");
  // The channel is part of the manifest's path, so two channels can hold the same version number.
  EXPECT_EQ(pointer.Find("manifest")->Text(), "manifests/classic/1.4.0.json");
  AssetManifest manifest = ExpectCompleteStore("manifests/classic/1.4.0.json");
  EXPECT_EQ(manifest.Version(), "1.4.0");
  EXPECT_THAT(manifest.Created(), test::MatchesFully("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
}

TEST_F(StorePublish, WritesTheDefaultPointerWithoutAChannel) {
  test::CommandRun run =
      RunStore("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version 1.4.0");
  ASSERT_EQ(run.Status, 0) << run.Output;
  // Without a channel the pointer is current.json in the store's root, and the manifest path has
  // no channel folder.
  EXPECT_EQ(AssetChannel::ParsePointer(test::ReadFile(m_store / "current.json"), ""),
            (ChannelPointer{"1.4.0", "manifests/1.4.0.json"}));
  ExpectCompleteStore("manifests/1.4.0.json");
}

TEST_F(StorePublish, WritesTheFlatLayout) {
  test::CommandRun run =
      RunStore("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version 2 --flat");
  ASSERT_EQ(run.Status, 0) << run.Output;
  // In the flat layout files lie under their own paths beside the manifest, so equal files are
  // stored twice and no objects folder exists.
  AssetManifest manifest = AssetManifest::Parse(test::ReadFile(m_store / ".zd-manifest.json"));
  EXPECT_EQ(manifest.Files().size(), 5u);
  for (const auto& [path, entry] : manifest.Files()) {
    EXPECT_EQ(test::ReadFile(m_store / path), test::ReadFile(m_source / path)) << path;
  }
  EXPECT_FALSE(fs::exists(m_store / "objects"));
}

TEST_F(StorePublish, RepublishingIsANoOpOrARefusal) {
  std::string args = "publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version 1 --channel c";
  ASSERT_EQ(RunStore(args).Status, 0);
  auto before = Snapshot(m_store.Path());
  test::CommandRun again = RunStore(args);
  EXPECT_EQ(again.Status, 0) << again.Output;
  EXPECT_THAT(again.Output, testing::HasSubstr("0 new objects"));
  // The snapshot compares names and content but not times, so nothing in the store may have been
  // altered, added or removed.
  EXPECT_EQ(Snapshot(m_store.Path()), before);

  // Same version, new content: the manifest already there would no longer describe the source, so
  // the run must be refused until --force is given.
  test::WriteFile(m_source / "a.txt", "changed\n");
  test::CommandRun refused = RunStore(args);
  EXPECT_EQ(refused.Status, 2);
  EXPECT_THAT(refused.Output, testing::HasSubstr("manifests/c/1.json"));
  EXPECT_EQ(Snapshot(m_store.Path()), before);

  ASSERT_EQ(RunStore(args + " --force").Status, 0);
  // The expectation is rebuilt from the source, so this passes only if the forced run recorded the
  // changed a.txt.
  ExpectCompleteStore("manifests/c/1.json");
}

TEST_F(StorePublish, RefusesBadInputWithoutTouchingTheStore) {
  ASSERT_EQ(RunStore("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version 1").Status, 0);
  auto before = Snapshot(m_store.Path());
  // A case either spoils a copy of the source through prepare or passes a bad option through args.
  // The args go into the command line unquoted, which is why the version with a space brings its
  // own quotes.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::string args;
    std::string message;
  } cases[] = {
      {"backslash", [](const fs::path& src) { test::WriteFile(src / "x" / "a\\b.txt", "x"); }, "--version 2",
       "caminho inseguro: \"x/a\\b.txt\""},
      {"colon", [](const fs::path& src) { test::WriteFile(src / "c:d", "x"); }, "--version 2",
       "caminho inseguro: \"c:d\""},
      {"symbolic link", [](const fs::path& src) { fs::create_symlink("a.txt", src / "link"); }, "--version 2",
       "link simbólico não é aceito: \"link\" (--symlinks=follow lê o destino, --symlinks=skip o deixa de fora)"},
      {"version", [](const fs::path&) {}, "--version '1.0 beta'",
       "versão inválida \"1.0 beta\" (letras, dígitos, \".\", \"_\", \"-\"; até 128)"},
      {"channel", [](const fs::path&) {}, "--version 2 --channel Classic",
       "canal inválido \"Classic\" (letras minúsculas, dígitos e \"-\"; até 64)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir source;
    // Working on a copy keeps one case's bad file out of the next case and out of m_source.
    fs::copy(m_source.Path(), source.Path(), fs::copy_options::recursive);
    c.prepare(source.Path());
    test::CommandRun run = RunStore("publish " + Quote(source.Path()) + " " + Quote(m_store.Path()) + " " + c.args);
    EXPECT_EQ(run.Status, 2);
    // The whole output is compared, so the message must come alone, with nothing printed before or
    // after it.
    EXPECT_EQ(run.Output, c.message + "\n");
    EXPECT_EQ(Snapshot(m_store.Path()), before);
  }
}

// Covers names that are valid here but that Windows would reject, change or merge. The cases check
// the exact text for one bad name, and the folder after them checks how a long list is shortened.
TEST_F(StorePublish, RefusesNamesWindowsCannotHoldUnlessAllowed) {
  ASSERT_EQ(RunStore("publish " + Quote(m_source.Path()) + " " + Quote(m_store.Path()) + " --version 1").Status, 0);
  auto before = Snapshot(m_store.Path());
  const std::string hint =
      "hint: rename these files, or pass --allow-windows-unsafe if this store never reaches Windows\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string lines;
  } cases[] = {
      {"device name", {"data/aux.txt"}, "  data/aux.txt: \"aux.txt\" is a device name on Windows\n"},
      {"trailing dot", {"trail."}, "  trail.: Windows drops the \".\" or \" \" at the end of \"trail.\"\n"},
      {"trailing space", {"dir /x"}, "  dir /x: Windows drops the \".\" or \" \" at the end of \"dir \"\n"},
      {"characters", {"a?b|c"}, "  a?b|c: Windows does not allow ?| in a name\n"},
      {"case twins",
       {"DATA/big.bin"},
       "  data/big.bin: the same file as \"DATA/big.bin\" on Windows, which ignores letter case\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir source;
    fs::copy(m_source.Path(), source.Path(), fs::copy_options::recursive);
    // In the last case DATA/big.bin joins the copied data/big.bin, which needs a file system that
    // tells letter case apart.
    for (const std::string& file : c.files) test::WriteFile(source / file, "x");
    test::CommandRun run =
        RunStore("publish " + Quote(source.Path()) + " " + Quote(m_store.Path()) + " --version 2 --channel c");
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Output, "refused: 1 name that Windows cannot hold; no Windows player could install this content:\n" +
                              c.lines + hint);
    EXPECT_EQ(Snapshot(m_store.Path()), before);
  }

  test::TempDir many;
  // Makes CON.100 to CON.122, which are 23 names that are all device names on Windows.
  for (int i = 0; i < 23; ++i) test::WriteFile(many / ("CON." + std::to_string(100 + i)), "x");
  test::CommandRun refused = RunStore("publish " + Quote(many.Path()) + " " + Quote(m_store.Path()) + " --version 3");
  EXPECT_EQ(refused.Status, 2);
  EXPECT_THAT(refused.Output, testing::StartsWith("refused: 23 names that Windows cannot hold"));
  // The listing stops after twenty names, CON.100 to CON.119, and the other three are only
  // counted.
  EXPECT_THAT(refused.Output,
              testing::HasSubstr("  CON.119: \"CON.119\" is a device name on Windows\n  ... and 3 more\n"));
  EXPECT_EQ(Snapshot(m_store.Path()), before);

  test::CommandRun allowed =
      RunStore("publish " + Quote(many.Path()) + " " + Quote(m_store.Path()) + " --version 3 --allow-windows-unsafe");
  ASSERT_EQ(allowed.Status, 0) << allowed.Output;
  // All 23 files are published once the option is given, so the option lifts the refusal and does
  // not drop the files.
  EXPECT_EQ(AssetManifest::Parse(test::ReadFile(m_store / "manifests" / "3.json")).Files().size(), 23u);
}

TEST_F(StorePublish, SymbolicLinksAreFollowedOrSkippedOnRequest) {
  test::TempDir outside;
  test::WriteFile(outside / "shared" / "voice.ogg", "voice");
  // A link to a folder outside the source. When followed, its file is listed under the link's own
  // name, as linked/voice.ogg.
  fs::create_symlink(outside / "shared", m_source / "linked");
  // A relative target is resolved from the folder of the link, so ../a.txt leads from data to the
  // a.txt in the source's root.
  fs::create_symlink("../a.txt", m_source / "data" / "alias.txt");
  struct Case {
    const char* option;
    int status;
    std::vector<std::string> linkedPaths;  // listed in the manifest besides the five real files
  } cases[] = {
      {"--symlinks=follow", 0, {"data/alias.txt", "linked/voice.ogg"}},
      {"--symlinks=skip", 0, {}},
      {"--symlinks=refuse", 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // A store of its own lets each case publish version 1 without meeting the manifest of the case
    // before.
    test::TempDir store;
    test::CommandRun run = RunStore("publish " + Quote(m_source.Path()) + " " + Quote(store.Path()) +
                                    " --version 1 --channel c " + c.option);
    ASSERT_EQ(run.Status, c.status) << run.Output;
    // A refusal must name the option that would accept the links; there is no manifest to read
    // after it.
    if (c.status != 0) {
      EXPECT_THAT(run.Output, testing::HasSubstr("--symlinks=follow"));
      continue;
    }
    AssetManifest manifest = AssetManifest::Parse(test::ReadFile(store / "manifests" / "c" / "1.json"));
    // Following gives 5 + 2 = 7 files, skipping leaves 5. An exact count also shows that no link
    // is listed by accident.
    EXPECT_EQ(manifest.Files().size(), 5 + c.linkedPaths.size());
    for (const auto& path : c.linkedPaths) EXPECT_TRUE(manifest.Files().Contains(path)) << path;
  }

  // From data/sub the target .. is data, which contains sub/up again, so following it would never
  // end. It is made after the loop because it would break the follow case above. The check runs
  // through pack, which takes the same option.
  fs::create_symlink("..", m_source / "data" / "sub" / "up");
  test::CommandRun loop =
      RunStore("pack " + Quote(m_source.Path()) + " " + Quote(m_store / "pack") + " --version 1 --symlinks=follow");
  EXPECT_EQ(loop.Status, 2);
  EXPECT_THAT(loop.Output, testing::HasSubstr("link simbólico em ciclo: \"data/sub/up\""));
}

}  // namespace
}  // namespace vellmar
