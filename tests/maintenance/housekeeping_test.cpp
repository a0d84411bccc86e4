/*
 * Exercises the upkeep of logs and caches on real files in temporary folders. Sizes and last write
 * times are set by hand, so limits of megabytes and days can be tested without large writes or
 * waiting. Log rotation, deletion by age and wildcard matching are tested apart and then together
 * through CleanLogs. The shader cache tests run a sequence of versions against one state file,
 * where each result depends on what the step before recorded.
 */
#include <gtest/gtest.h>

#include "config/state_map.h"
#include "maintenance/housekeeping.h"
#include "support/symlinks.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using SystemClock = std::chrono::system_clock;

constexpr auto kDay = hours(24);

// Writes the marker and then stretches the file to the given size with zero bytes; a size below
// the marker's length would cut it off.
void WriteSized(const fs::path& path, std::uintmax_t size, const std::string& marker = "") {
  test::WriteFile(path, marker);
  fs::resize_file(path, size);
}

// Moves the last write time back by age. The file clock may have another epoch than the system
// clock, hence the conversion.
void Age(const fs::path& path, SystemClock::duration age) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(SystemClock::now() - age));
}

TEST(HousekeepingRotate, ShiftsRotationsAndDropsTheOldest) {
  test::TempDir dir;
  WriteSized(dir / "launcher.log", 6 * 1024 * 1024, "current");
  test::WriteFile(dir / "launcher.1.log", "one");
  // Slot 2 is left empty on purpose: rotation must cope with the gap, moving "one" to slot 2 and
  // still dropping "three" from the last slot.
  test::WriteFile(dir / "launcher.3.log", "three");
  EXPECT_TRUE(Housekeeping::RotateLog(dir / "launcher.log", Housekeeping::kMaxLogBytes, 3));
  EXPECT_FALSE(fs::exists(dir / "launcher.log"));
  // The size identifies the former launcher.log, as its marker is followed by padding.
  EXPECT_EQ(fs::file_size(dir / "launcher.1.log"), 6u * 1024 * 1024);
  EXPECT_EQ(test::ReadFile(dir / "launcher.2.log"), "one");
  EXPECT_FALSE(fs::exists(dir / "launcher.3.log"));
}

TEST(HousekeepingRotate, OnlyLogsLongerThanTheLimit) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool rotated;
  } cases[] = {{"exactly the limit", 5242880, false}, {"one byte more", 5242881, true}, {"empty", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    WriteSized(dir / "a.log", c.size);
    EXPECT_EQ(Housekeeping::RotateLog(dir / "a.log", Housekeeping::kMaxLogBytes, 3), c.rotated);
    EXPECT_EQ(fs::exists(dir / "a.1.log"), c.rotated);
  }
  // A missing log is reported as not rotated, even with a limit of zero.
  EXPECT_FALSE(Housekeeping::RotateLog("/nonexistent-vellmar/a.log", 0, 3));
}

TEST(HousekeepingAge, DeletesMatchingFilesOlderThanTheLimit) {
  test::TempDir dir;
  struct File {
    const char* name;
    SystemClock::duration age;
    bool deleted;
  } files[] = {
      {"launcher.2.log", 31 * kDay, true}, {"launcher.1.log", 29 * kDay, false},
      {"launcher.log", 90 * kDay, false},  {"LAUNCHER.9.LOG", 31 * kDay, true},
      {"other.2.log", 90 * kDay, false},   {"sub/launcher.5.log", 90 * kDay, false},
  };
  for (const auto& f : files) {
    test::WriteFile(dir / f.name, "x");
    Age(dir / f.name, f.age);
  }
  EXPECT_EQ(
      Housekeeping::DeleteOlderThan(dir.Path(), "launcher.*.log", Housekeeping::kMaxLogAge, SystemClock::now(), false),
      2);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(dir / f.name), !f.deleted);
  }
  // The first pass already removed both old matches at the top, so the one file counted here is
  // sub/launcher.5.log.
  EXPECT_EQ(
      Housekeeping::DeleteOlderThan(dir.Path(), "launcher.*.log", Housekeeping::kMaxLogAge, SystemClock::now(), true),
      1);
  EXPECT_EQ(Housekeeping::DeleteOlderThan(dir / "missing", "*", Housekeeping::kMaxLogAge, SystemClock::now(), true), 0);
}

TEST(HousekeepingAge, WildcardsMatchWholeNames) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"launcher.1.log", "launcher.*.log", true},
      {"launcher.log", "launcher.*.log", false},
      {"godot.log", "godot*.log", true},
      {"godot2025-01-01T10.00.00.log", "godot*.log", true},
      {"godot.log.bak", "godot*.log", false},
      {"Godot.LOG", "godot*.log", true},
      {"a1.log", "a?.log", true},
      {"a.log", "a?.log", false},
      {"abc", "*", true},
      {"aXbXc", "a*b*c", true},
      {"abcb", "a*b", true},
      {"ab", "a*b*c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(Housekeeping::MatchesWildcard(c.name, c.pattern), c.matches);
  }
}

TEST(HousekeepingClean, ReportsEachThingDone) {
  test::TempDir dir;
  fs::path logs = dir / "logs";
  fs::path godotLogs = dir / "user" / "logs";
  WriteSized(logs / "launcher.log", 6 * 1024 * 1024);
  test::WriteFile(logs / "launcher.2.log", "old");
  // Renaming a file keeps its last write time, so this log still counts as old after rotation has
  // moved it, while the log just rotated from launcher.log is new.
  Age(logs / "launcher.2.log", 40 * kDay);
  // Old launcher logs in this folder are counted along with the godot ones, which makes three.
  for (const char* name : {"godot.log", "godot2025-01-01T10.00.00.log", "launcher.1.log"}) {
    test::WriteFile(godotLogs / name, "old");
    Age(godotLogs / name, 31 * kDay);
  }
  test::WriteFile(godotLogs / "godot2026-01-01T10.00.00.log", "new");

  // Messages come in the order of the work: rotation, old rotated logs, then the godot folder.
  // Work that finds nothing to do adds no message, as the last check shows.
  auto messages = Housekeeping::CleanLogs(logs, dir / "user", SystemClock::now());
  EXPECT_EQ(messages, (std::vector<std::string>{"girado " + (logs / "launcher.log").string(),
                                                "1 logs girados antigos em " + logs.string(),
                                                "3 logs antigos em " + godotLogs.string()}));
  EXPECT_TRUE(fs::exists(logs / "launcher.1.log"));
  EXPECT_TRUE(fs::exists(godotLogs / "godot2026-01-01T10.00.00.log"));
  EXPECT_TRUE(Housekeeping::CleanLogs(dir / "none", dir / "none", SystemClock::now()).empty());
}

class ShaderCache : public testing::Test {
 protected:
  // Runs one check for the key "modern" against the fixture's state file and user folder. The
  // result is the message to log, or nullopt when nothing was done.
  std::optional<std::string> Run(const std::optional<std::string>& version, bool running = false) {
    return Housekeeping::ClearCacheOnVersionChange(m_dir / "state.json", "modern", version, m_dir / "user", running);
  }
  std::optional<std::string> Stored() { return StateMap::Read(m_dir / "state.json").Get("modern"); }
  // True only while both folders exist, so false alone does not prove that both are gone.
  bool CachesPresent() { return fs::exists(m_dir / "user" / "shader_cache") && fs::exists(m_dir / "user" / "vulkan"); }
  void FillCaches() {
    // Together with the file below this gives 1048576 + 524288 = 1572864 bytes, reported as 1.5
    // MB.
    WriteSized(m_dir / "user" / "shader_cache" / "a.bin", 1048576);
    WriteSized(m_dir / "user" / "vulkan" / "sub" / "b.bin", 524288);
  }

  test::TempDir m_dir;
};

TEST_F(ShaderCache, ClearsOnlyWhenARecordedVersionChanges) {
  FillCaches();
  StateMap state;
  // An unrelated entry, which must survive each rewrite of the state file.
  state.Set("game", "classic");
  state.Write(m_dir / "state.json");

  struct Step {
    const char* name;
    std::optional<std::string> version;
    bool running;
    std::optional<std::string> message;
    std::optional<std::string> stored;
    // The steps share one state file and must run in this order. While the game runs, a change
    // leaves both the caches and the stored 1.0.0 alone; had 1.0.1 been recorded then, the next
    // step would see no change and the stale cache would stay.
    bool caches;
  } steps[] = {
      {"no version", std::nullopt, false, std::nullopt, std::nullopt, true},
      {"empty version", "", false, std::nullopt, std::nullopt, true},
      {"first version is recorded", "1.0.0", false, "versão 1.0.0 registrada (primeira vez: cache mantido)", "1.0.0",
       true},
      {"same version", "1.0.0", false, std::nullopt, "1.0.0", true},
      {"change while the game runs", "1.0.1", true, std::nullopt, "1.0.0", true},
      {"change", "1.0.1", false, "versão 1.0.0 -> 1.0.1: cache de shaders apagado (1.5 MB)", "1.0.1", false},
      {"change without caches", "1.0.2", false, "versão 1.0.1 -> 1.0.2: cache de shaders apagado (0.0 MB)", "1.0.2",
       false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(Run(step.version, step.running), step.message);
    EXPECT_EQ(Stored(), step.stored);
    EXPECT_EQ(CachesPresent(), step.caches);
    EXPECT_EQ(StateMap::Read(m_dir / "state.json").Get("game"), "classic");
  }
}

TEST_F(ShaderCache, SameVersionDoesNotWrite) {
  Run("1.0.0");
  fs::remove(m_dir / "state.json");
  // The compact layout differs from what a write produces, so even a rewrite with equal values
  // would show.
  test::WriteFile(m_dir / "state.json", "{\"modern\": \"1.0.0\"}");
  EXPECT_EQ(Run("1.0.0"), std::nullopt);
  EXPECT_EQ(test::ReadFile(m_dir / "state.json"), "{\"modern\": \"1.0.0\"}");
}

TEST_F(ShaderCache, BrokenStateCountsAsFirstTime) {
  FillCaches();
  test::WriteFile(m_dir / "state.json", "{not json");
  EXPECT_EQ(Run("2.0"), "versão 2.0 registrada (primeira vez: cache mantido)");
  EXPECT_TRUE(CachesPresent());
  // The unreadable text is replaced as a whole, so the next run has a version to compare with.
  EXPECT_EQ(test::ReadFile(m_dir / "state.json"), "{\r\n  \"modern\": \"2.0\"\r\n}");
}

TEST(HousekeepingDeleteDir, GivesTheSizeOfTheDeletedFiles) {
  test::TempDir dir;
  WriteSized(dir / "cache" / "a", 1000);
  WriteSized(dir / "cache" / "b" / "c", 24);
  // These five bytes are reachable through the link inside the cache. Following it would give 1029
  // instead of 1000 + 24 = 1024, and would delete a file outside the cache.
  test::WriteFile(dir / "outside" / "keep", "12345");
  if (!test::TryCreateSymlink(dir / "outside", dir / "cache" / "link")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(Housekeeping::DeleteDir(dir / "cache"), 1024u);
  EXPECT_FALSE(fs::exists(dir / "cache"));
  EXPECT_EQ(test::ReadFile(dir / "outside" / "keep"), "12345");
  // A folder that is already gone counts as zero bytes and is no error.
  EXPECT_EQ(Housekeeping::DeleteDir(dir / "cache"), 0u);
}

}  // namespace
}  // namespace vellmar
