/*
 * Checks that a binary SHA-256 digest converts to and from its text of 64 lower-case hex digits
 * without loss, and that other text is refused. FromHex refuses with an empty optional and Parse
 * by throwing Error, so both are run over the same inputs.
 */
#include "base/sha256_digest.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/sha256.h"

namespace vellmar {
namespace {

TEST(Sha256Digest, ReadsAndWritesTheTextForm) {
  for (const std::string& hex : {Sha256::Of(""), Sha256::Of("abc"), std::string(64, '0'), std::string(64, 'f'),
                                 "0123456789abcdef" + std::string(48, '9')}) {
    SCOPED_TRACE(hex);
    std::optional<Sha256Digest> digest = Sha256Digest::FromHex(hex);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->Hex(), hex);
    EXPECT_TRUE(*digest == hex);
    EXPECT_EQ(Sha256Digest::Parse(hex), *digest);
  }
  Sha256Digest abc = Sha256Digest::Parse(Sha256::Of("abc"));
  // The hex of "abc" begins with ba and ends with ad, so the first pair of digits must land in
  // byte 0 and the last pair in byte 31.
  EXPECT_EQ(abc.Bytes()[0], 0xBA);
  EXPECT_EQ(abc.Bytes()[31], 0xAD);
  EXPECT_NE(abc, Sha256Digest::Parse(Sha256::Of("abd")));
  EXPECT_FALSE(abc == Sha256::Of("abd"));
  EXPECT_EQ(Sha256Digest().Hex(), std::string(64, '0'));
}

TEST(Sha256Digest, RefusesEveryOtherText) {
  const std::string good = Sha256::Of("abc");
  std::vector<std::string> bad = {"", good.substr(1), good + "0", std::string(64, 'A'), std::string(64, ' ')};
  // Each position, with the bytes just outside the digit ranges and bytes beyond ASCII.
  for (char wrong : {'/', ':', '`', 'g', 'F', '\0', '\x80', '\xB0', '\xFF'}) {
    // These offsets take in both ends of the text and both sides of the boundary after eight
    // digits, so a parser that works in groups is tested at its seams.
    for (std::size_t at : {0u, 7u, 8u, 31u, 63u}) {
      std::string text = good;
      text[at] = wrong;
      bad.push_back(text);
    }
  }
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Sha256Digest::FromHex(text));
    EXPECT_THROW(Sha256Digest::Parse(text), Error);
  }
  // A digest equals its own text only, letter case included.
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(Sha256Digest::Parse(good) == upper);
}

}  // namespace
}  // namespace vellmar
