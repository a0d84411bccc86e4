/*
 * Checks what happens at launcher start in an installed copy, from reading the package description
 * to starting the updater. PackageManifest parses the description, VelopackLocator uses it to
 * decide whether a folder is an install, and VelopackApp::Handle combines the locator with the
 * command line to answer hook, hand-over or ordinary start. The tests work on test::FakeInstall,
 * which supplies the folders and records the calls its updater receives. Handle looks at the disk
 * and at an environment variable, so files and that variable must be in place before it is called.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system_info.h"
#include "support/scoped_variable.h"
#include "support/zip_fixture.h"
#include "update/fake_install.h"
#include "update/package_manifest.h"
#include "update/velopack_app.h"
#include "update/velopack_locator.h"

namespace vellmar {
namespace {

TEST(PackageManifest, ReadsTheInstalledPackageDescription) {
  auto manifest = PackageManifest::Parse(test::SqVersion("Vellmar", "1.2.3-beta.1+abc", "win"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->Id, "Vellmar");
  EXPECT_EQ(manifest->Title, "Vellmar Online");
  EXPECT_EQ(manifest->Version.ToFullString(), "1.2.3-beta.1+abc");
  EXPECT_EQ(manifest->Channel, "win");
  EXPECT_EQ(manifest->MainExe, "vellmar-launcher");

  // A byte order mark and a comment may come before the root. The id mixes an entity, a character
  // reference (0x41 is "A") and CDATA, and its outer blanks are trimmed, giving "A&BA<c>". The
  // missing channel and empty title show that neither is required.
  auto escaped = PackageManifest::Parse(
      "\xEF\xBB\xBF<!-- c --><package><metadata><id> A&amp;B&#x41;<![CDATA[<c>]]> </id>"
      "<version>2.0.0</version><title/></metadata></package>");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->Id, "A&BA<c>");
}

TEST(PackageManifest, WritesADocumentThatReadsBack) {
  PackageManifest written{"Vellmar", "Vellmar <Online> & \"Co\"", *SemanticVersion::Parse("1.2.3-rc.1+build.7"), "win",
                          "vellmar-launcher.exe"};
  EXPECT_EQ(PackageManifest::Parse(written.ToXml()), written);
  written.Channel = "";
  // An empty channel is left out entirely, and reading a document without one gives empty text
  // again, so the round trip still holds.
  EXPECT_EQ(written.ToXml().find("<channel>"), std::string::npos);
  EXPECT_EQ(PackageManifest::Parse(written.ToXml()), written);
}

// Refusal is an empty optional, not an exception. The DOCTYPE sample would carry a valid version
// if its declared entity were expanded, so its refusal shows that such declarations are not
// honoured.
TEST(PackageManifest, RefusesIncompleteOrMalformedDocuments) {
  const char* bad[] = {
      "",
      "<package><metadata><version>1.0.0</version></metadata></package>",
      "<package><metadata><id>A</id></metadata></package>",
      "<package><metadata><id>A</id><version>1.0</version></metadata></package>",
      "<nuspec><metadata><id>A</id><version>1.0.0</version></metadata></nuspec>",
      "<package><id>A</id><version>1.0.0</version></package>",
      "<package><metadata><id>A</id><version>1.0.0</version></metadata>",
      "<package><metadata><id>A</id><version>1.0.0</version></metadata></packages>",
      "<!DOCTYPE p [<!ENTITY x \"1.0.0\">]><package><metadata><id>A</id><version>&x;</version></metadata></package>",
      "<package><metadata><id>A&unknown;</id><version>1.0.0</version></metadata></package>",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PackageManifest::Parse(text));
  }
}

// The locator is fetched anew after each change on disk, so every check sees the current files.
TEST(VelopackLocator, FindsAnInstallOnlyBesideTheUpdaterWithAValidDescription) {
  test::FakeInstall install("1.0.0", "beta");
  VelopackLocator locator = install.Locator();
  ASSERT_TRUE(locator.IsInstalled());
  EXPECT_EQ(locator.RootDir(), install.Root());
  EXPECT_EQ(locator.PackagesDir(), install.Packages());
  EXPECT_EQ(locator.UpdateExePath(), install.Updater());
  EXPECT_EQ(locator.CurrentlyInstalledVersion()->ToString(), "1.0.0");
  EXPECT_EQ(locator.CurrentManifest()->Channel, "beta");

  // Starting from the root instead of the Current folder does not count as an install.
  EXPECT_FALSE(VelopackLocator::FromExeDir(install.Root()).IsInstalled());
  test::WriteFile(install.Current() / "sq.version", "<package/>");
  EXPECT_FALSE(install.Locator().IsInstalled());
  // Puts a valid description back first, so that the missing updater is the only cause of the next
  // refusal.
  test::WriteFile(install.Current() / "sq.version", test::SqVersion("Vellmar", "1.0.0"));
  std::filesystem::remove(install.Updater());
  EXPECT_FALSE(install.Locator().IsInstalled());
}

// The "-full" suffix is optional and case does not matter. The id may itself contain hyphens:
// "Vellmar-Launcher-2.0.0-beta.1-full.nupkg" splits before "2.0.0", and the pre-release part stays
// with the version.
TEST(VelopackStart, ReadsVersionsFromPackageNames) {
  struct Case {
    const char* name;
    const char* version;  // nullptr: not a full package
  } cases[] = {
      {"Vellmar-1.0.1-full.nupkg", "1.0.1"},  {"Vellmar-1.0.1-FULL.NUPKG", "1.0.1"},
      {"Vellmar-1.0.1.nupkg", "1.0.1"},       {"Vellmar-Launcher-2.0.0-beta.1-full.nupkg", "2.0.0-beta.1"},
      {"Vellmar-1.0.1-delta.nupkg", nullptr}, {"Vellmar-1.0.1-full.nupkg.partial", nullptr},
      {"Vellmar-full.nupkg", nullptr},        {"notes.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = VelopackApp::VersionOfPackageName(c.name);
    ASSERT_EQ(version.has_value(), c.version != nullptr);
    if (version) {
      EXPECT_EQ(version->ToString(), c.version);
    }
  }
}

// An event counts only as the first argument and as a whole word, in any letter case; further
// arguments are ignored. Known events are handled even when no callback is registered for them, so
// the launcher does not go on to an ordinary start.
TEST(VelopackStart, RunsTheRegisteredHookForItsEventOnly) {
  struct Case {
    std::vector<std::string> args;
    VelopackStart start;
    const char* uninstalled;  // version the uninstall hook received; nullptr: not called
  } cases[] = {
      {{"--veloapp-uninstall", "1.0.0"}, VelopackStart::HookHandled, "1.0.0"},
      {{"--VeloApp-Uninstall", "2.0.0", "x"}, VelopackStart::HookHandled, "2.0.0"},
      {{"--veloapp-install", "1.0.0"}, VelopackStart::HookHandled, nullptr},
      {{"--veloapp-updated", "1.0.0"}, VelopackStart::HookHandled, nullptr},
      {{"--veloapp-obsolete", "1.0.0"}, VelopackStart::HookHandled, nullptr},
      {{}, VelopackStart::Ordinary, nullptr},
      {{"--lang=eng", "--veloapp-uninstall"}, VelopackStart::Ordinary, nullptr},
      {{"--veloapp-uninstall-x"}, VelopackStart::Ordinary, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // Stays empty unless the callback runs, which tells "not called" apart from "called with empty
    // text". The callback copies the view into an owned string because it is read after Handle
    // returns.
    std::optional<std::string> received;
    VelopackApp app = VelopackApp::Build();
    app.OnBeforeUninstallFastCallback([&](std::string_view version) { received = std::string(version); });
    EXPECT_EQ(app.Handle(c.args, VelopackLocator::FromExeDir(std::filesystem::temp_directory_path())), c.start);
    EXPECT_EQ(received, c.uninstalled ? std::optional<std::string>(c.uninstalled) : std::nullopt);
  }
}

// Of the four files only 1.0.1 qualifies: 1.0.0 is not newer than the install, 1.0.2 is a delta,
// and 1.0.3 has an unfinished file's extension. None is a real zip, so the versions come from the
// names.
TEST(VelopackStart, HandsANewerLocalFullPackageToTheUpdater) {
  test::FakeInstall install("1.0.0");
  for (const char* name : {"Vellmar-1.0.1-full.nupkg", "Vellmar-1.0.0-full.nupkg", "Vellmar-1.0.2-delta.nupkg",
                           "Vellmar-1.0.3-full.nupkg.partial"}) {
    test::WriteFile(install.Packages() / name, "package");
  }
  std::vector<std::string> args = {"--lang=eng", "--size=800x600"};
  EXPECT_EQ(VelopackApp::Build().Handle(args, install.Locator()), VelopackStart::UpdateHandedOver);
  // The updater is a separate process, so its record may appear only some time after Handle has
  // returned.
  auto calls = install.WaitForUpdaterCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The order matters, as the whole list is compared. The process id is that of this test, which
  // plays the launcher, and everything after "--" is the launcher's own arguments, passed on
  // unchanged.
  std::vector<std::string> expected = {"apply",
                                       "--silent",
                                       "--waitPid",
                                       std::to_string(platform::ProcessId()),
                                       "--package",
                                       (install.Packages() / "Vellmar-1.0.1-full.nupkg").string(),
                                       "--root",
                                       install.Root().string(),
                                       "--packageDir",
                                       install.Packages().string(),
                                       "--",
                                       "--lang=eng",
                                       "--size=800x600"};
  EXPECT_EQ(calls[0], expected);
}

// A readable description decides, whatever the name says: "update.nupkg" is handed over for the
// 1.0.1 inside it, while a file named 1.0.1 is not when it holds 1.0.0 or another id. The name is
// used only when the file cannot be opened as a zip.
TEST(VelopackStart, PrefersTheDescriptionInsideThePackageToItsName) {
  struct Case {
    const char* name;
    const char* id;       // of the description inside; nullptr: not a zip
    // Null exactly when the id is null, since only the id is tested before both are used.
    const char* version;  // of the description inside
    bool handed;
  } cases[] = {
      {"update.nupkg", "Vellmar", "1.0.1", true},
      {"update.nupkg", "Vellmar", "0.9.0", false},
      {"Vellmar-1.0.1-full.nupkg", "vellmar", "1.0.0", false},
      {"Vellmar-1.0.1-full.nupkg", "Other", "1.0.1", false},
      {"Vellmar-1.0.1-full.nupkg", nullptr, nullptr, true},
      {"update.nupkg", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.id ? c.id : "-") + " " + (c.version ? c.version : "-"));
    // A fresh install for each row keeps packages and recorded calls from leaking into the next
    // one.
    test::FakeInstall install("1.0.0");
    const auto package = install.Packages() / c.name;
    if (c.id) {
      test::WriteZip(package, {{"lib/app/x", "x"}, {std::string(c.id) + ".nuspec", test::SqVersion(c.id, c.version)}});
    } else {
      test::WriteFile(package, "not a zip");
    }
    EXPECT_EQ(VelopackApp::Build().Handle({}, install.Locator()) == VelopackStart::UpdateHandedOver, c.handed);
    // Counts the launches too, so a refused package that still starts the updater fails the test.
    EXPECT_EQ(install.WaitForUpdaterCalls(c.handed ? 1 : 0).size(), c.handed ? 1u : 0u);
  }
}

// An equal version is not newer, so the first start is ordinary. In the second part a newer
// package exists, but the variable says it was already handed over; trying again could loop
// forever between launcher and updater.
TEST(VelopackStart, StartsOrdinarilyWithoutANewerPackageOrAfterAFailedHandOver) {
  test::FakeInstall install("1.0.1");
  test::WriteFile(install.Packages() / "Vellmar-1.0.1-full.nupkg", "package");
  test::WriteFile(install.Packages() / "Vellmar-1.0.2-delta.nupkg", "package");
  EXPECT_EQ(VelopackApp::Build().Handle({}, install.Locator()), VelopackStart::Ordinary);

  test::WriteFile(install.Packages() / "Vellmar-1.0.2-full.nupkg", "package");
  test::SetVariable(VelopackApp::kHandedOverVariable, "Vellmar-1.0.2-full.nupkg");
  EXPECT_EQ(VelopackApp::Build().Handle({}, install.Locator()), VelopackStart::Ordinary);
  // The variable belongs to the whole process and would affect later tests. The check above is
  // non-fatal, so this line is reached even if it fails.
  test::SetVariable(VelopackApp::kHandedOverVariable, std::nullopt);
  EXPECT_TRUE(install.UpdaterCalls().empty());
}

}  // namespace
}  // namespace vellmar
