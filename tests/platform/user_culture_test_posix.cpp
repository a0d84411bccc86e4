/*
 * Checks the decimal separator that a POSIX locale name stands for, then the one that the
 * environment leads to. The first test passes names straight to NumberCultureOfLocale; the second
 * sets LC_ALL, LC_NUMERIC and LANG around each call of UserNumberCulture and puts them back
 * afterwards.
 */
#include "platform/user_culture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vellmar {
namespace {

TEST(UserCulture, LocaleNamesGiveTheirLanguagesSeparator) {
  struct Case {
    const char* name;
    const char* separator;
  } cases[] = {
      {"pt_BR.UTF-8", ","},
      {"pt_PT", ","},
      {"es_ES.UTF-8@euro", ","},
      {"pl_PL.UTF-8", ","},
      {"de_DE@euro", ","},
      {"ru_RU.KOI8-R", ","},
      {"en_US.UTF-8", "."},
      {"th_TH.UTF-8", "."},
      {"es_MX.UTF-8", "."},
      {"de_CH.UTF-8", "."},
      {"en_ZA.UTF-8", ","},
      {"pt-BR", ","},
      {"PT_br", ","},
      {"C", "."},
      {"C.UTF-8", "."},
      {"POSIX", "."},
      {"", "."},
      {"xx_YY", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::NumberCultureOfLocale(c.name).DecimalSeparator, c.separator);
  }
}

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    // Copied before the change below, since setenv and unsetenv may invalidate the text getenv
    // points to.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  // Empty when the variable was unset, which differs from set to "": the destructor then unsets it
  // again.
  std::optional<std::string> m_old;
};

TEST(UserCulture, EnvironmentChoosesTheNumericLocaleAsTheCLibraryDoes) {
  // LC_ALL comes before LC_NUMERIC, and that before LANG: "C" in LC_ALL gives "." although both
  // others say pt_BR. An empty value counts as unset, so {"", "", "pl_PL.UTF-8"} gives ",".
  struct Case {
    const char* all;
    const char* numeric;
    const char* lang;
    const char* separator;
  } cases[] = {
      {nullptr, nullptr, "pt_BR.UTF-8", ","},   {nullptr, "pt_BR.UTF-8", "en_US.UTF-8", ","},
      {"C", "pt_BR.UTF-8", "pt_BR.UTF-8", "."}, {"", "", "pl_PL.UTF-8", ","},
      {nullptr, nullptr, nullptr, "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.numeric ? c.numeric : "-") + " " +
                 (c.lang ? c.lang : "-"));
    ScopedVariable all("LC_ALL", c.all), numeric("LC_NUMERIC", c.numeric), lang("LANG", c.lang);
    EXPECT_EQ(platform::UserNumberCulture().DecimalSeparator, c.separator);
  }
}

}  // namespace
}  // namespace vellmar
