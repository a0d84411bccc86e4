/*
 * Checks that a trusted key which cannot be used stays in the session's configuration as written
 * and is named in the log file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "content/signing_key.h"
#include "session.h"
#include "support/temp_dir.h"

namespace vellmar {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(SessionTrust, AConfiguredKeyThatCanNeverMatchIsNamedInTheLog) {
  test::TempDir root;
  const std::string good = SigningKey::FromSeed(std::string(32, 'g')).Public().Base64();
  test::WriteFile(root / "launcher.local.json", R"({"trustedKeys": [")" + good + R"(", "not-a-key"]})");
  auto session = Session::Create(root.Path(), {});
  EXPECT_EQ(session->Config.TrustedKeys, (std::vector<std::string>{good, "not-a-key"}));
  const std::string log = test::ReadFile(session->Layout.LogFile());
  EXPECT_THAT(log, HasSubstr("[launcher] trustedKeys: chave inválida, nunca confere: not-a-key"));
  // The good key sits in the same list, so this fails if the warning were written for both
  // entries.
  EXPECT_THAT(log, Not(HasSubstr("nunca confere: " + good)));
}

}  // namespace
}  // namespace vellmar
