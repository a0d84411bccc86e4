#include "base/case_fold.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

TEST(CaseFold, GivesTheFormCaseInsensitiveFoldersCompare) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Data/readme.txt", "DATA/README.TXT"},
      {"música/Canção.ogg", "MÚSICA/CANÇÃO.OGG"},
      {"Straße", "STRAßE"},    // no one-for-one upper case: stays
      {"ÿ", "Ÿ"},              // Latin-1 letter whose capital is in Latin Extended-A
      {"ǆ", "Ǆ"},              // title-case triple
      {"ωΣ", "ΩΣ"},            // Greek
      {"пример", "ПРИМЕР"},    // Cyrillic
      {"ĳ ł ő", "Ĳ Ł Ő"},      // Latin Extended-A, which alternates lower and upper
      {"a1-_.~ ", "A1-_.~ "},  // no letters
      {"😀x", "😀X"},          // outside the basic plane: unchanged
      {"bad\xff", "BAD\xff"},  // malformed bytes pass unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CaseFold(c.text), c.folded);
  }
}

TEST(CaseFold, EqualityIgnoresOnlyCase) {
  EXPECT_TRUE(EqualsCaseFolded("Data/A.txt", "data/a.TXT"));
  EXPECT_TRUE(EqualsCaseFolded("ÉTÉ", "été"));
  EXPECT_FALSE(EqualsCaseFolded("ete", "été"));
  EXPECT_FALSE(EqualsCaseFolded("a.txt", "a.txt "));
}

}  // namespace
}  // namespace vellmar
