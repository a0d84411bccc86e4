/*
 * Checks how WindowsNames finds manifest paths that a Windows folder cannot hold. FaultsOf judges
 * the segments of one path, while Check takes a whole list or manifest and also compares paths
 * with each other. Both yield WindowsNameProblem values of path, fault and detail, which Message
 * turns into Portuguese text and Require carries in the UnsafeNamesError it throws. The vectors
 * are compared whole, so the order of the problems is part of what these tests fix.
 */
#include "content/windows_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/asset_manifest.h"

namespace vellmar {
namespace {

using Name = WindowsNameFault;
using ::testing::HasSubstr;

// A device name counts up to the first dot and without the spaces before it, in any case:
// "lpt1.tar.gz" and "con .txt" are reserved, but "x.con" and " con" are not. The detail is the
// whole segment as written. Forbidden characters are gathered into one problem per segment, so
// "d?r/<*?>" gives "?" and then "<*?>", and a control character is shown by its code point.
TEST(WindowsNames, FindsWhatASegmentCannotBe) {
  struct Problem {
    Name fault;
    std::string detail;
  };
  const struct {
    std::string path;
    std::vector<Problem> problems;
  } cases[] = {
      {"CON", {{Name::ReservedName, "CON"}}},
      {"prn", {{Name::ReservedName, "prn"}}},
      {"x/Aux", {{Name::ReservedName, "Aux"}}},
      {"nul/a.txt", {{Name::ReservedName, "nul"}}},
      {"aux.txt", {{Name::ReservedName, "aux.txt"}}},
      {"COM1.log", {{Name::ReservedName, "COM1.log"}}},
      {"com9", {{Name::ReservedName, "com9"}}},
      {"lpt1.tar.gz", {{Name::ReservedName, "lpt1.tar.gz"}}},
      {"LPT9", {{Name::ReservedName, "LPT9"}}},
      {"con .txt", {{Name::ReservedName, "con .txt"}}},
      {"com\u00B9", {{Name::ReservedName, "com\u00B9"}}},
      {"COM\u00B2.x", {{Name::ReservedName, "COM\u00B2.x"}}},
      {"lpt\u00B3", {{Name::ReservedName, "lpt\u00B3"}}},
      {"conin$", {{Name::ReservedName, "conin$"}}},
      {"CONOUT$.txt", {{Name::ReservedName, "CONOUT$.txt"}}},
      {"trail.", {{Name::TrailingDotOrSpace, "trail."}}},
      {"trail ", {{Name::TrailingDotOrSpace, "trail "}}},
      {"a.b.", {{Name::TrailingDotOrSpace, "a.b."}}},
      {"dir./x", {{Name::TrailingDotOrSpace, "dir."}}},
      {"dir /x", {{Name::TrailingDotOrSpace, "dir "}}},
      {"CON ", {{Name::ReservedName, "CON "}, {Name::TrailingDotOrSpace, "CON "}}},
      {"a<b", {{Name::ForbiddenCharacter, "<"}}},
      {"a>b", {{Name::ForbiddenCharacter, ">"}}},
      {"a:b", {{Name::ForbiddenCharacter, ":"}}},
      {"a\"b", {{Name::ForbiddenCharacter, "\""}}},
      {"a|b", {{Name::ForbiddenCharacter, "|"}}},
      {"a?b", {{Name::ForbiddenCharacter, "?"}}},
      {"a*b", {{Name::ForbiddenCharacter, "*"}}},
      {"a\\b", {{Name::ForbiddenCharacter, "\\"}}},
      {"a\tb", {{Name::ForbiddenCharacter, "U+0009"}}},
      {"d?r/<*?>", {{Name::ForbiddenCharacter, "?"}, {Name::ForbiddenCharacter, "<*?>"}}},
      // Look-alikes that Windows holds.
      {"CONSOLE.txt", {}},
      {"com10", {}},
      {"com0", {}},
      {"lpt", {}},
      {"nul_file", {}},
      {"auxiliar.txt", {}},
      {"x.con", {}},
      {" con", {}},
      {".hidden", {}},
      {"a..b/.c", {}},
      {"Título/ação.ogg", {}},
      {"\u00C9COLE/caf\u00E9 bar.txt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<WindowsNameProblem> expected;
    // The path of a problem is the full path, even when its detail names just one segment:
    // "dir./x" is reported with the detail "dir.".
    for (const Problem& problem : c.problems) expected.push_back({c.path, problem.fault, problem.detail});
    EXPECT_EQ(WindowsNames::FaultsOf(c.path), expected);
  }
}

// The later path is the one reported, with the earlier one as its detail, and an exact repeat
// counts too: "a", "A", "a" gives two problems, both against the first "a". A file also clashes
// with a folder of the same name, once for each path below that folder. Folders that differ only
// in case are no problem by themselves, since Windows merges them and "Data/a" and "data/b" stay
// apart.
TEST(WindowsNames, FindsPathsThatAreOneOnACaseInsensitiveFolder) {
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<WindowsNameProblem> problems;
  } cases[] = {
      {"twins", {"Data/a.txt", "data/A.txt"}, {{"data/A.txt", Name::CaseTwin, "Data/a.txt"}}},
      {"accented twins", {"caf\u00E9", "CAF\u00C9"}, {{"CAF\u00C9", Name::CaseTwin, "caf\u00E9"}}},
      {"triplets", {"a", "A", "a"}, {{"A", Name::CaseTwin, "a"}, {"a", Name::CaseTwin, "a"}}},
      {"file and folder", {"Data", "data/x.bin"}, {{"data/x.bin", Name::CaseTwin, "Data"}}},
      {"file and the folder of several",
       {"Data", "data/x.bin", "data/y.bin", "e"},
       {{"data/x.bin", Name::CaseTwin, "Data"}, {"data/y.bin", Name::CaseTwin, "Data"}}},
      {"deeper file and folder",
       {"A/b", "a/B/c", "a/B/d", "a/C/e"},
       {{"a/B/c", Name::CaseTwin, "A/b"}, {"a/B/d", Name::CaseTwin, "A/b"}}},
      {"folders only differ", {"Data/a", "data/b"}, {}},
      {"distinct", {"a.txt", "a.txt.bak", "b/a.txt"}, {}},
      // The sharp s has no one-character upper case: Windows keeps "ß" and "SS" apart.
      {"sharp s", {"stra\u00DFe", "STRASSE"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsNames::Check(c.paths), c.problems);
  }
}

TEST(WindowsNames, ChecksAManifestAndNamesTheFirstProblems) {
  ManifestTable::Builder files;
  // The same size and digest serve every path, so only the names can cause a problem.
  ManifestEntry entry{1, Sha256Digest::Parse(std::string(64, 'a'))};
  for (const char* path : {"Data/a.txt", "data/A.txt", "aux.txt", "ok/file.bin", "trail."}) files.Add(path, entry);
  ManifestTable table = std::move(files).Build();

  std::vector<WindowsNameProblem> problems = WindowsNames::Check(table);
  // Message is given these problems next, so a wrong count ends the test here. The faults of
  // single names come before the case twins, as the expected text shows.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(WindowsNames::Message(problems),
            "manifest: nomes que o Windows não aceita: \"aux.txt\" (nome reservado \"aux.txt\"), \"trail.\" "
            "(\"trail.\" termina em ponto ou espaço), \"data/A.txt\" (o mesmo que \"Data/a.txt\" sem distinguir "
            "maiúsculas)");
  // The second argument limits how many problems are spelled out, and the rest are only counted:
  // one of three shown leaves "e mais 2".
  EXPECT_THAT(WindowsNames::Message(problems, 1), HasSubstr("\"aux.txt\" (nome reservado \"aux.txt\") e mais 2"));
  try {
    WindowsNames::Require(table);
    // FAIL returns from the test, so the handler below runs only for a refusal. An exception of
    // another type would leave the body and be reported by GoogleTest as a failure.
    FAIL() << "not refused";
  } catch (const UnsafeNamesError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::Format);
    EXPECT_EQ(error.Problems(), problems);
  }
}

}  // namespace
}  // namespace vellmar
