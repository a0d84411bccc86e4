/*
 * Checks how Session::Create settles a setting that several sources give differently: first the
 * language, then the download rate. Each case writes its sources into two fresh temporary folders,
 * one as the root and one passed with --userdir, then creates a session over them and compares the
 * resulting field. A null source in a case means that the file is not written at all.
 */
#include <gtest/gtest.h>

#include "session.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;

TEST(SessionLanguage, CommandLineThenGameSettingsThenGameConfigurationThenPor) {
  struct Case {
    const char* name;
    const char* settings;    // the game's language.cfg, when not null
    const char* gameConfig;  // the modern client's config.local.json, when not null
    std::vector<std::string> args;
    const char* language;
  } cases[] = {
      {"stored", "[client]\n\nlanguage=\"pol\"\n", nullptr, {}, "pol"},
      {"--lang= wins", "[client]\n\nlanguage=\"pol\"\n", nullptr, {"--lang=eng"}, "eng"},
      {"--lang= must be a code as given", "[client]\n\nlanguage=\"pol\"\n", nullptr, {"--lang=ENG"}, "pol"},
      {"game configuration", nullptr, R"({"language": " SPN "})", {}, "spn"},
      {"unknown stored code", "[client]\n\nlanguage=\"deu\"\n", R"({"language": "tha"})", {}, "tha"},
      {"nothing", nullptr, nullptr, {}, "por"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New folders for each case keep a file written for one case from deciding the next.
    test::TempDir root, user;
    if (c.settings) test::WriteFile(user / "language.cfg", c.settings);
    if (c.gameConfig) test::WriteFile(root / "games" / "modern" / "config.local.json", c.gameConfig);
    std::vector<std::string> args = c.args;
    // Points the session at this case's own folder, where the language.cfg was just written.
    args.push_back("--userdir=" + user.Path().string());
    auto session = Session::Create(root.Path(), args);
    EXPECT_EQ(session->Language, c.language);
    EXPECT_EQ(session->Settings.UserDir, user.Path());
    // The game's folder is only read.
    EXPECT_EQ(std::distance(fs::directory_iterator(user.Path()), {}), c.settings ? 1 : 0);
  }
}

TEST(SessionDownloadLimit, TheStoredLimitOutranksTheConfiguredOne) {
  struct Case {
    const char* name;
    const char* state;  // the launcher's state.json, when not null
    // Megabytes count as 1048576 bytes, so a configured 3 becomes 3145728.
    double bytesPerSecond;
  } cases[] = {
      {"configured", nullptr, 3 * 1048576.0},
      {"stored", R"({"downloadLimitMBps": "10"})", 10 * 1048576.0},
      {"stored off", R"({"downloadLimitMBps": "0"})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root, user;
    // The configured 3 is there in all cases, so a stored value has something to outrank. A stored
    // "0" must give a rate of 0 and not fall back to 3, because zero is a value and not an
    // absence.
    test::WriteFile(root / "launcher.local.json", R"({"downloadLimitMBps": 3})");
    if (c.state) test::WriteFile(root / "state.json", c.state);
    auto session = Session::Create(root.Path(), std::vector<std::string>{"--userdir=" + user.Path().string()});
    EXPECT_EQ(session->DownloadLimiter->Rate(), c.bytesPerSecond);
  }
}

}  // namespace
}  // namespace vellmar
